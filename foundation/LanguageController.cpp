/*
 * Finds XML text packages in the installation's language folder and writes their attributes into
 * live components through run-time type information. A controller opens a package and builds a
 * TLangReader on it; the reader walks the ownership tree, pairs components with elements and lets
 * the factory choose the reader that applies the attributes. The package must be open before
 * GetReader is called, and closing or reopening destroys that reader. GetLanguageMessage goes
 * another way: it queries documents from a process-wide cache, under one lock per file, and needs
 * no controller.
 */
#include "foundation/LanguageController.h"

#include "foundation/TarvenorINI.h"
#include "foundation/libProps.h"
#include "platform/rtl/FileCache.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace {

// Any label other than these three gives an empty name, which LangFolderUnder turns into "no
// folder".
AnsiString LanguageSubfolder(const AnsiString& uiCodePage)
{
    if (uiCodePage == "936")
        return "CHS";
    if (uiCodePage == "950")
        return "CHT";
    if (uiCodePage == "437")
        return "ENG";
    return {};
}

// With installation "C:\App" and code page "936" this gives "C:\App\MultiLanguage\CHS\", but only
// if that folder exists on disk; callers can append a file name directly because the backslash is
// included.
AnsiString LangFolderUnder(const AnsiString& installation, const AnsiString& uiCodePage)
{
    const AnsiString sub = LanguageSubfolder(uiCodePage);
    if (sub.empty() || installation.empty())
        return {};
    const AnsiString folder = IncludeTrailingBackslash(installation) + "MultiLanguage\\" + sub + "\\";
    return DirectoryExists(folder) ? folder : AnsiString();
}

// A path step "Name_3" split into its name and index (-1 when the step has none or it is no number).
struct TPathStep {
    AnsiString Name;
    Integer Index = -1;
    // Stays true for a step such as "Name_x" whose index is no number, so the step is dropped
    // instead of being taken for a plain property.
    bool Indexed = false;
};

// Splits at the first underscore: "Columns_2" gives Columns and 2, while "My_List_3" gives My and
// -1, because "List_3" is no number. Names that contain an underscore themselves can therefore not
// be addressed by a path.
TPathStep SplitStep(const AnsiString& step)
{
    TPathStep result;
    const auto underscore = step.find('_');
    if (underscore == AnsiString::npos) {
        result.Name = step;
        return result;
    }
    result.Name = step.substr(0, underscore);
    result.Indexed = true;
    result.Index = StrToIntDef(step.substr(underscore + 1), -1);
    return result;
}

// Answers nullptr both for an unknown property and for one that holds no object, so a path through
// a text or a number ends here.
TObject* ObjectProperty(TObject* object, const AnsiString& name)
{
    PPropInfo info = GetPropInfo(object->ClassType(), name);
    if (!info || info->Kind() != tkClass)
        return nullptr;
    return info->GetObject(object);
}

// An indexed inner step: element Index of the collection the step names (or of the position itself when that
// is a collection); nullptr when there is none.
TObject* IndexedStep(TObject* object, const TPathStep& step)
{
    // When the position is already a collection, the step's name is not looked at and only its
    // index counts.
    auto* collection = dynamic_cast<TCollection*>(object);
    if (!collection)
        collection = dynamic_cast<TCollection*>(ObjectProperty(object, step.Name));
    if (!collection || step.Index < 0 || step.Index >= collection->Count())
        return nullptr;
    return collection->Items(step.Index);
}

void SetLine(TStrings* strings, Integer index, const AnsiString& value)
{
    if (index < 0)
        return;
    while (strings->Count() <= index)
        strings->Add("");
    strings->SetStrings(index, value);
}

bool IsTextKind(TTypeKind kind)
{
    return kind == tkString || kind == tkLString || kind == tkWString;
}

// A package sets texts, fonts, lines of lists and named values (colours, cursors, charsets), nothing else.
bool MaySet(TObject* position, const AnsiString& name)
{
    const PPropInfo info = GetPropInfo(position->ClassType(), name);
    if (!info || !info->IsWritable())
        return false;
    // Inside a font every writable property is allowed, so sizes and styles pass here although
    // they are neither texts nor named values.
    if (IsTextKind(info->Kind()) || dynamic_cast<TFont*>(position))
        return true;
    // Plain integers such as a width are refused; the type must have an identifier table
    // registered for it.
    return info->Kind() == tkInteger && FindIdentToInt(info->PropType()) != nullptr;
}

// The result has at least one step, even for an empty path, so ReadProperty may call steps.back()
// unchecked. "Title.Font.Name" gives Title, Font and Name.
std::vector<AnsiString> PathSteps(const AnsiString& path)
{
    std::vector<AnsiString> steps;
    size_t start = 0;
    while (true) {
        const auto dot = path.find('.', start);
        steps.push_back(Trim(path.substr(start, dot == AnsiString::npos ? AnsiString::npos : dot - start)));
        if (dot == AnsiString::npos)
            return steps;
        start = dot + 1;
    }
}

} // namespace

AnsiString GetLangFolder(TDesignType DesignType)
{
    if (DesignType == dtServer) {
        // The local shared pointer keeps the settings alive while their strings are in use, even
        // if another thread replaces the snapshot meanwhile.
        const std::shared_ptr<const TTarvenorIniS> settings = SharedServerSettings();
        return LangFolderUnder(settings->ServerPath, settings->UICodePage);
    }
    const std::shared_ptr<const TTarvenorIniC> settings = SharedClientSettings();
    return LangFolderUnder(settings->ClientPath, settings->UICodePage);
}

namespace {

// A language file as loaded (no document when it is missing or no XML); its queries take turns.
struct TLanguageFile {
    IXMLDOMDocument Document;
    // Held by pointer because a mutex cannot be moved, while this struct is returned by value; it
    // also lets readers of a const file lock it.
    std::unique_ptr<std::mutex> Lock = std::make_unique<std::mutex>();
};

// A failed load is an ordinary result with no document, so the cache can keep that answer too.
TLanguageFile LoadLanguageFile(const std::string& native)
{
    TLanguageFile file;
    IXMLDOMDocument document = CoDOMDocument::Create();
    if (FileExists(FromSystemPath(native)) && document->load(FromSystemPath(native)))
        file.Document = std::move(document);
    return file;
}

// The language files of the process, loaded once and again only when they changed.
TFileCache<TLanguageFile>& LanguageFiles()
{
    static TFileCache<TLanguageFile> cache;
    return cache;
}

} // namespace

AnsiString GetLanguageMessage(TDesignType DesignType, const AnsiString& Package, const AnsiString& Key,
                              const AnsiString& Default)
{
    try {
        const AnsiString fileName = GetLangFolder(DesignType) + Package + ".Lng";
        struct stat info {};
        bool exists = false;
        // The path and file state come from one call, and the stamp made from them tells the cache
        // whether to load again. A missing file gets a default stamp.
        const std::string path = MapPathAndStat(fileName, info, exists);
        const std::shared_ptr<const TLanguageFile> file =
            LanguageFiles().Get(path, exists ? FileStampOf(info) : TFileStamp{}, LoadLanguageFile);
        if (!file->Document)
            return Default;
        std::lock_guard lock(*file->Lock);
        // Key becomes part of the XPath, so it must be a valid element name: "E1" searches
        // "//E1/@Msg" at any depth and takes the first match.
        const XmlNode node = file->Document->selectSingleNode(Format("//%s/@%s", {Key, "Msg"}));
        return node ? node.nodeValue() : Default;
    } catch (const Exception&) {
        return Default;
    }
}

// ---- The readers ----

TComponentRead::TComponentRead(TComponent* Component, XmlNode Node) : m_component(Component), m_node(std::move(Node))
{
}

// Empty, Null, negative and too large indexes are ignored without an error. OnReadAttribute
// replaces the normal assignment; it does not run in addition to it.
void TComponentRead::ReadPropertyAt(const Variant& Index)
{
    if (!m_node || VarIsEmpty(Index) || VarIsNull(Index))
        return;
    const XmlNamedNodeMap attributes = m_node.attributes();
    const Integer index = Index.AsInteger();
    if (index < 0 || index >= attributes.length())
        return;
    const XmlNode attribute = attributes.item(index);
    if (OnReadAttribute)
        OnReadAttribute(attribute);
    else
        ReadProperty(attribute);
}

void TComponentRead::ReadProperties()
{
    if (!m_node)
        return;
    const Integer count = m_node.attributes().length();
    for (Integer i = 0; i < count; ++i)
        ReadPropertyAt(i);
}

// Walks all steps but the last to find the target object, then assigns the last one.
// "Columns_2.Title.Caption" takes element 2 of Columns, its Title object, and sets Caption there
// if MaySet allows it. A step that cannot be resolved drops this attribute alone; ReadProperties
// goes on with the next.
void TComponentRead::ReadProperty(const XmlNode& Attribute)
{
    if (!m_component || !Attribute)
        return;
    const AnsiString value = Attribute.nodeType() == NODE_ATTRIBUTE ? Attribute.nodeValue() : AnsiString();
    const std::vector<AnsiString> steps = PathSteps(Attribute.nodeName());
    TObject* position = m_component;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
        const TPathStep step = SplitStep(steps[i]);
        position = step.Indexed ? IndexedStep(position, step) : ObjectProperty(position, step.Name);
        if (!position)
            return;
    }
    const TPathStep last = SplitStep(steps.back());
    if (last.Indexed) {
        // An indexed last step can only mean a line of a TStrings property; an element of a
        // collection cannot be assigned as a whole.
        if (auto* strings = dynamic_cast<TStrings*>(ObjectProperty(position, last.Name)))
            SetLine(strings, last.Index, value);
        return;
    }
    if (MaySet(position, last.Name))
        TrySetPropertyByPath(position, last.Name, value);
}

namespace {

// Reads the element and puts the selection back when the items changed it.
void ReadKeepingSelection(TComponentRead& reader)
{
    TComponent* component = reader.GetComponent();
    const bool selectable = component && IsPublishedProp(component, "ItemIndex");
    const Int64 itemIndex = selectable ? GetOrdProp(component, "ItemIndex") : -1;
    // The qualified call bypasses virtual dispatch. A plain ReadProperties() would come back to
    // the combo box override and recurse without end.
    reader.TComponentRead::ReadProperties();
    // Written only when the value differs, so an untouched selection does not run the property's
    // setter.
    if (selectable && GetOrdProp(component, "ItemIndex") != itemIndex)
        SetOrdProp(component, "ItemIndex", itemIndex);
}

} // namespace

void TCustomComboBoxRead::ReadProperties()
{
    ReadKeepingSelection(*this);
}

void TwwDBCustomComboBoxRead::ReadProperties()
{
    ReadKeepingSelection(*this);
}

std::unique_ptr<ILangRead> TReaderFactory::CreateReader(TComponent* Component, const XmlNode& Node)
{
    if (Is<TCustomComboBox>(Component))
        return std::make_unique<TCustomComboBoxRead>(Component, Node);
    if (Is<TwwDBCustomComboBox>(Component))
        return std::make_unique<TwwDBCustomComboBoxRead>(Component, Node);
    return std::make_unique<TComponentRead>(Component, Node);
}

// ---- TLangReader ----

TLangReader::TLangReader(IXMLDOMDocument Document)
    : m_document(std::move(Document)), m_exclude(TStringList::Create())
{
}

TLangReader::~TLangReader() = default;

// Compares without regard to case or surrounding blanks, since the list may be typed by hand.
bool TLangReader::IsExcluded(const AnsiString& Name) const
{
    const AnsiString name = Trim(Name);
    for (Integer i = 0; i < m_exclude->Count(); ++i) {
        if (SameText(Trim(m_exclude->Strings(i)), name))
            return true;
    }
    return false;
}

// The before and after events enclose each element read, so a form that matches both the root and
// a named element raises them twice.
void TLangReader::ReadElement(TComponent* Component, const XmlNode& Element)
{
    DoBeforeLoadComponent(Component, Element);
    TReaderFactory::CreateReader(Component, Element)->ReadProperties();
    DoAfterLoadComponent(Component, Element);
}

// Exclusion skips only the component's own named element: a form still receives the root's
// properties, and owned components are visited even below an excluded owner. The search takes the
// first element of that name at any depth.
void TLangReader::ReadComponent(TComponent* Component)
{
    if (!Component || !m_document)
        return;
    const XmlNode root = m_document->documentElement();
    if (root && (Is<TCustomForm>(Component) || Is<TDataModule>(Component)))
        ReadElement(Component, root);
    if (!Component->Name().empty() && !IsExcluded(Component->Name())) {
        if (const XmlNode element = m_document->selectSingleNode("//" + Component->Name()))
            ReadElement(Component, element);
    }
    for (Integer i = 0; i < Component->ComponentCount(); ++i)
        ReadComponent(Component->Components(i));
}

void TLangReader::DoAfterLoadComponent(TComponent* Component, const XmlNode& Node)
{
    AfterLoadComponent(Component, Node);
}

void TLangReader::DoBeforeLoadComponent(TComponent* Component, const XmlNode& Node)
{
    BeforeLoadComponent(Component, Node);
}

// ---- TLanguageController ----

TLanguageController::TLanguageController(TComponent* owner)
    : TComponent(owner), m_excludeControls(TStringList::Create()), m_packageText(TStringList::Create())
{
    // Connected only after both lists exist, as the handlers reach back into this controller.
    m_packageText->OnChange = Method(this, &TLanguageController::PackageTextChanged);
    m_excludeControls->OnChange = Method(this, &TLanguageController::ExcludeControlsChanged);
}

TLanguageController::~TLanguageController()
{
    // The handlers are detached first so that no list change can call into a half-destroyed
    // controller. The package is dropped directly, without the close events.
    m_packageText->OnChange = nullptr;
    m_excludeControls->OnChange = nullptr;
    m_reader.reset();
    m_document.reset();
}

bool TLanguageController::Active() const
{
    return m_document && m_document->documentElement();
}

void TLanguageController::SetActive(bool active)
{
    // While the form is being streamed, other properties may still be unset, so the request is
    // only stored and Loaded carries it out.
    if (ComponentState().Contains(csLoading)) {
        m_storedActive = active;
        return;
    }
    if (active == Active())
        return;
    if (active)
        Open();
    else
        Close();
}

void TLanguageController::Loaded()
{
    TComponent::Loaded();
    if (m_storedActive)
        SetActive(true);
}

// Works on a local document and stores it only after a successful load, so an exception leaves the
// controller closed; a previously held package is already gone by then.
void TLanguageController::Open()
{
    DoBeforeOpen();
    m_reader.reset();
    m_document.reset();
    IXMLDOMDocument document = CoDOMDocument::Create();
    bool loaded = false;
    if (m_packageText->Count() > 0) {
        loaded = document->loadXML(m_packageText->Text());
    } else {
        if (m_fileName.empty())
            throw LanguageControllerError(Format("Cannot Find File %s!", {m_fileName}));
        loaded = document->load(m_fileName);
    }
    if (!loaded)
        throw LanguageControllerError(document->parseError().reason);
    m_document = document;
    m_reader.reset(TLangReader::Create(m_document));
    // Later edits of the list reach the reader through ExcludeControlsChanged.
    m_reader->ExcludeControls()->Assign(m_excludeControls.get());
    // The load handlers are handed over only here, so assign them before opening.
    m_reader->BeforeLoadComponent = BeforeLoadComponent;
    m_reader->AfterLoadComponent = AfterLoadComponent;
    DoAfterOpen();
}

void TLanguageController::Close()
{
    DoBeforeClose();
    m_document.reset();
    m_reader.reset();
    DoAfterClose();
}

// The name is stored before the text is cleared: the clearing runs PackageTextChanged, which keeps
// the name because the list is then empty. The package is closed, not reopened; callers must
// activate it again.
void TLanguageController::SetFileName(const AnsiString& fileName)
{
    if (m_fileName == fileName)
        return;
    m_fileName = fileName;
    m_packageText->Clear();
    SetActive(false);
}

// File name and text exclude each other, so a non-empty text forgets the name. Any change of the
// text also closes the open package, which no longer matches it.
void TLanguageController::PackageTextChanged(TObject*)
{
    if (!ComponentState().Contains(csLoading) && m_packageText->Count() > 0)
        m_fileName.clear();
    SetActive(false);
}

void TLanguageController::SetExcludeControls(const TStrings* controls)
{
    if (controls)
        m_excludeControls->Assign(controls);
    else
        m_excludeControls->Clear();
}

void TLanguageController::ExcludeControlsChanged(TObject*)
{
    if (m_reader)
        m_reader->ExcludeControls()->Assign(m_excludeControls.get());
}

// Raises instead of answering nullptr. The controller owns the reader, so callers must not keep
// the pointer across a close or reopen.
TLangReader* TLanguageController::GetReader() const
{
    if (!Active() || !m_reader)
        throw LanguageControllerError("No active LanguageController!");
    return m_reader.get();
}

void TLanguageController::DoAfterLoadComponent(TComponent* Component, const XmlNode& Node)
{
    AfterLoadComponent(Component, Node);
}

void TLanguageController::DoBeforeLoadComponent(TComponent* Component, const XmlNode& Node)
{
    BeforeLoadComponent(Component, Node);
}

// Runs when document and reader are gone, so a handler sees Active() as false.
void TLanguageController::DoAfterClose()
{
    AfterClose(this);
}

// Runs last in Open, so a handler can already call GetReader and translate its form.
void TLanguageController::DoAfterOpen()
{
    AfterOpen(this);
}

// The package is still open here, the last moment at which a handler can use the reader.
void TLanguageController::DoBeforeClose()
{
    BeforeClose(this);
}

void TLanguageController::DoBeforeOpen()
{
    BeforeOpen(this);
}

// ---- TVkLangController ----

TVkLangController::TVkLangController(TComponent* owner) : TLanguageController(owner)
{
}

// The folder is worked out now, from the current DesignType; changing DesignType afterwards does
// not move the file name.
void TVkLangController::SetLangPackageName(const AnsiString& name)
{
    if (m_langPackageName == name)
        return;
    m_langPackageName = name;
    SetFileName(GetLangFolder(DesignType) + name + ".Lng");
}

PUBLISHED(TVkLangController, TLanguageController)
{
    property("Active", &TVkLangController::Active, &TVkLangController::SetActive);
    property("LangPackageName", &TVkLangController::LangPackageName, &TVkLangController::SetLangPackageName);
    property("DesignType", &TVkLangController::DesignType);
    property("ExcludeControls", &TVkLangController::ExcludeControls, &TVkLangController::SetExcludeControls);
    property("BeforeLoadComponent", &TVkLangController::BeforeLoadComponent);
    property("AfterLoadComponent", &TVkLangController::AfterLoadComponent);
    property("BeforeClose", &TVkLangController::BeforeClose);
    property("BeforeOpen", &TVkLangController::BeforeOpen);
    property("AfterOpen", &TVkLangController::AfterOpen);
    property("AfterClose", &TVkLangController::AfterClose);
}
