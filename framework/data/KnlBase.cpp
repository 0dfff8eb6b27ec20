/*
 * Deletes records level by level, opens datasets with a condition, fetches packets, looks for
 * blank required fields and keeps grid layouts in ini files. Deleting is a mutual recursion:
 * DeleteAllRecords empties the details of a record through EmptyNested, which calls it back for
 * each nested dataset. Layouts go through two layers, the user-level routines choosing the file
 * and the file-level ones reading or writing one section of it. Handlers, controls and fetch
 * settings that are switched off for a step are put back also when the step raises.
 */
#include "framework/data/KnlBase.h"

#include "foundation/TarvenorINI.h"
#include "foundation/libLogs.h"
#include "foundation/libProps.h"
#include "foundation/libStrs.h"
#include "framework/data/KnlRadical.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// Puts saved handlers back however the block is left.
class TEventsByNameGuard {
public:
    // With suspend false nothing is detached and m_saved stays empty, so the destructor has no
    // handler to put back.
    TEventsByNameGuard(TDataSet* dataSet, bool suspend) : m_dataSet(dataSet)
    {
        if (suspend)
            DisableEventsByName(m_dataSet, {"AfterDelete", "AfterScroll", "BeforeDelete", "BeforeScroll"}, m_saved);
    }
    ~TEventsByNameGuard() { RestoreEventsByName(m_dataSet, m_saved); }
    // A copy would restore the same handlers a second time, possibly after others had been set.
    TEventsByNameGuard(const TEventsByNameGuard&) = delete;
    TEventsByNameGuard& operator=(const TEventsByNameGuard&) = delete;

private:
    TDataSet* m_dataSet;
    TSavedEvents m_saved;
};

class THourGlass {
public:
    THourGlass()
    {
        // Screen is tested here and in the destructor because the guard also has to work where no
        // screen object exists.
        if (Screen)
            Screen->SetCursor(crHourGlass);
    }
    ~THourGlass()
    {
        if (Screen)
            Screen->SetCursor(crDefault);
    }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;
};

void EmptyNested(TDataSet* dataSet, bool suspendEvents)
{
    // WholeNested is passed as true, so every nested dataset loses all its records, and each of
    // those first loses its own details.
    for (TDataSet* nested : DetailDataSets(dataSet))
        DeleteAllRecords(nested, true, suspendEvents);
}

AnsiString LayoutSection(const TDataSet* dataSet, Integer index)
{
    const AnsiString name = dataSet->Name();
    // With Index 2, "cdsBody1" gives the section "cdsBody1_2", while "cdsMain" stays "cdsMain". An
    // Index below zero gives the plain name to body datasets as well.
    if (index >= 0 && UpperCase(name).find("CDSBODY") != AnsiString::npos)
        return name + "_" + IntToStr(index);
    return name;
}

bool ReadNumber(const AnsiString& text, Integer& value)
{
    return TryStrToInt(Trim(text), value);
}

// "index;width[;format]" applied to the field; false when the line cannot be applied, leaving the field as it was.
bool ApplyLayoutLine(TDataSet* dataSet, TField* field, const AnsiString& line)
{
    AnsiString rest = line;
    Integer index = 0;
    Integer width = 0;
    if (!ReadNumber(FetchToken(rest, ";"), index) || !ReadNumber(FetchToken(rest, ";"), width))
        return false;
    // Everything is checked before the first setter runs, which is what leaves the field untouched
    // on false. An index from a layout saved when the dataset had more fields is refused here.
    if (index < 0 || index >= dataSet->FieldCount() || width < 0)
        return false;
    field->SetDisplayWidth(width);
    // What is left after two tokens is the whole format, so a format with its own semicolons
    // survives: "3;12;#,##0;-#,##0" gives index 3, width 12 and "#,##0;-#,##0". A blank rest keeps
    // the format the field has.
    if (auto* numeric = dynamic_cast<TNumericField*>(field); numeric && !Trim(rest).empty())
        numeric->SetDisplayFormat(rest);
    field->SetIndex(index);
    return true;
}

AnsiString LayoutValue(const TField* field)
{
    // A numeric field without a format is written as "3;12;", which ApplyLayoutLine reads as no
    // format given.
    AnsiString value = IntToStr(field->Index()) + ";" + IntToStr(field->DisplayWidth());
    if (const auto* numeric = dynamic_cast<const TNumericField*>(field))
        value += ";" + numeric->DisplayFormat();
    return value;
}

AnsiString WithBackslash(const AnsiString& folder)
{
    if (folder.empty() || folder.back() == '\\')
        return folder;
    return folder + "\\";
}

AnsiString UserFolder(const AnsiString& userID)
{
    // An empty user means the shared folder itself, so loading and saving then work on the shared
    // layout.
    const AnsiString folder = GridViewFolder();
    return userID.empty() ? folder : folder + userID + "\\";
}

} // namespace

bool DeleteAllRecords(TDataSet* DataSet, bool WholeNested, bool SuspendEvents)
{
    if (!DataSet)
        return true;
    TEventsByNameGuard events(DataSet, SuspendEvents);
    // A dataset field marks a nested dataset. A master, or a nested dataset with WholeNested
    // false, goes past this block and loses just its current record.
    if (DataSet->DataSetField() && WholeNested) {
        TDataSetControlsOff controls(DataSet);
        // Each Delete shrinks the dataset, so the loop goes to the last record again and ends when
        // none is left. The details are emptied first, while the cursor still stands on the record
        // they belong to.
        for (DataSet->Last(); !DataSet->IsEmpty(); DataSet->Last()) {
            EmptyNested(DataSet, SuspendEvents);
            DataSet->Delete();
        }
        return true;
    }
    EmptyNested(DataSet, SuspendEvents);
    DataSet->Delete();
    return true;
}

Variant ConditionRequest(const AnsiString& Condition, const AnsiString& Order)
{
    const AnsiString condition = SameText(Condition, "All") ? AnsiString() : Condition;
    // 936 is the Windows code page of simplified Chinese. ("All", "MK001") gives an empty
    // condition and "MK001"; the order text is passed as it is.
    return VarArrayOf({VariantToWideCP(Variant(condition), 936), Variant(Order)});
}

bool OpenWithCondition(TCustomClientDataSet* DataSet, const AnsiString& Condition, const AnsiString& Order)
{
    if (!DataSet)
        return false;
    // Closing stands outside the try, so what it raises reaches the caller; just a failure of the
    // open itself is turned into false.
    DataSet->Close();
    THourGlass hourGlass;
    try {
        // The request travels with the open's first call to the provider.
        DataSet->OpenWithDataRequest(ConditionRequest(Condition, Order));
    } catch (const Exception& e) {
        // The caller reports it: a failed open must not look like an empty result.
        WriteAlertLog("knlBase-103", e.Message(), "D");
        return false;
    }
    return DataSet->Active();
}

void FetchNextOrLast(TCustomClientDataSet* DataSet)
{
    if (!DataSet)
        return;
    if (DataSet->Eof()) {
        DataSet->GetNextPacket();
        return;
    }
    // Last would fetch every packet left; only the records already here are wanted.
    const bool fetchOnDemand = DataSet->FetchOnDemand;
    DataSet->FetchOnDemand = false;
    try {
        DataSet->Last();
    } catch (...) {
        // The setting goes back on this path and on the normal one; left off, the dataset would no
        // longer fetch further packets by itself while scrolling.
        DataSet->FetchOnDemand = fetchOnDemand;
        throw;
    }
    DataSet->FetchOnDemand = fetchOnDemand;
}

void FetchNextPacketQuiet(TCustomClientDataSet* DataSet, TDataSource* DataSource)
{
    // A record being edited or inserted is left alone: nothing is fetched unless the dataset is
    // browsing and stands at its end.
    if (!DataSet || !DataSet->Eof() || DataSet->State() != dsBrowse)
        return;
    TDataSetControlsOff controls(DataSet);
    TNotifyEvent onStateChange;
    if (DataSource) {
        onStateChange = DataSource->OnStateChange;
        DataSource->OnStateChange = nullptr;
    }
    try {
        DataSet->GetNextPacket();
    } catch (...) {
        if (DataSource)
            DataSource->OnStateChange = onStateChange;
        throw;
    }
    if (DataSource)
        DataSource->OnStateChange = onStateChange;
}

bool FindEmptyRequiredField(TDataSet* DataSet, const AnsiString& Spec, TField*& Field)
{
    if (!DataSet || Trim(Spec).empty())
        return false;
    AnsiString groups = Spec;
    while (!groups.empty()) {
        AnsiString fields = FetchToken(groups, ";");
        const AnsiString name = Trim(FetchToken(fields, ":"));
        // For "cdsBody1" the text "cdsMain:MK001,MK002;cdsBody1:ML002" has its first group skipped
        // and just ML002 tested. The first group with the dataset's name decides; a later one of
        // the same name is not read.
        if (!SameText(name, DataSet->Name()))
            continue;
        while (!fields.empty()) {
            TField* field = DataSet->FindField(Trim(FetchToken(fields, ",")));
            // Fields the user could not fill in are passed over, as are names the dataset does not
            // have. Field is written just before true is returned and otherwise keeps its value.
            if (!field || field->ReadOnly() || !field->Visible() || field->FieldKind() != fkData)
                continue;
            if (Trim(field->AsString()).empty()) {
                Field = field;
                return true;
            }
        }
        return false;
    }
    return false;
}

void LoadGridLayoutFile(const AnsiString& FileName, TDataSet* DataSet, Integer Index)
{
    if (!DataSet || !FileExists(FileName))
        return;
    TMemIniFile ini(FileName);
    TStringList lines;
    ini.ReadSectionValues(LayoutSection(DataSet, Index), &lines);
    for (Integer i = 0; i < lines.Count(); ++i) {
        const AnsiString value = lines.ValueFromIndex(i);
        TField* field = DataSet->FindField(lines.Names(i));
        if (value.empty() || !field)
            continue;
        // The answer is not needed: a line that cannot be applied is dropped alone and the
        // following ones still count.
        ApplyLayoutLine(DataSet, field, value);
    }
}

void SaveGridLayoutFile(const AnsiString& FileName, TDataSet* DataSet, Integer Index)
{
    if (!DataSet)
        return;
    const AnsiString section = LayoutSection(DataSet, Index);
    TMemIniFile ini(FileName);
    // The old section goes first so that fields the dataset no longer has leave no lines behind.
    // Sections of other datasets in the file are kept.
    ini.EraseSection(section);
    // Lines are written in field order, so loading places index 0 first, then 1, and a later move
    // does not push away a field already placed.
    for (TField* field : DataSet->Fields()->List())
        ini.WriteString(section, field->FieldName(), LayoutValue(field));
    // Until this call the changes exist in memory alone.
    ini.UpdateFile();
}

AnsiString GridViewFolder()
{
    const std::shared_ptr<const TTarvenorIniC> settings = SharedClientSettings();
    // The client's own data folder serves when there is no ini file or the file has no entry for
    // the path.
    const AnsiString fallback = settings->ClientPath + "c_Data\\";
    if (settings->IniFileName.empty())
        return WithBackslash(fallback);
    TIniFile ini(settings->IniFileName);
    return WithBackslash(ini.ReadString("Client Components", "GridViewDataPath", fallback));
}

void LoadGridLayout(const AnsiString& UserID, const AnsiString& FileBase, TDataSet* DataSet, Integer Index)
{
    // The dataset's name is the section name, so an unnamed dataset has no layout to load or save.
    if (!DataSet || DataSet->Name().empty())
        return;
    const AnsiString fileName = FileBase + ".ugs";
    const AnsiString own = UserFolder(UserID) + fileName;
    // A user without a layout of their own sees the shared one; the first save then gives them
    // their own file, which wins from then on.
    LoadGridLayoutFile(FileExists(own) ? own : GridViewFolder() + fileName, DataSet, Index);
}

void SaveGridLayout(const AnsiString& UserID, const AnsiString& FileBase, TDataSet* DataSet, Integer Index)
{
    if (!DataSet || DataSet->Name().empty())
        return;
    const AnsiString folder = UserFolder(UserID);
    if (!ForceDirectories(folder))
        throw EInOutError("Cannot create the folder " + folder, 3);
    SaveGridLayoutFile(folder + FileBase + ".ugs", DataSet, Index);
}
