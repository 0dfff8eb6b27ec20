// A single-table data module owned by a stand-in form: the form answers the data module's questions (edit
// state, sort switch, client folder, head grid, progress window) and records what it was asked to do.
#pragma once

#include "../FrameworkFixture.h"
#include "../OwnerProbe.h"

#include "framework/data/SingleCD.h"
#include "framework/host/Brokers.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/PathMap.h"

#include <filesystem>
#include <memory>
#include <vector>

// The probe stands in for the form that owns the data module: tests set its public fields, the
// module reads them through the owner interface, and calls back from the module are counted or
// stored for checking. The fixture below creates client settings, brokers, probe and data module
// in that order and hands the module its brokers. Tests then reach the probe through Owner() and
// the dataset through Main(), adding fields with AddSingleField before they open it.
class TSingleOwnerProbe : public TOwnerProbeBase, public ISingleDataModuleOwner {
public:

    bool SortEnabled() const override { return Sorting; }
    bool IsColorManage() const override { return ColorManage; }
    AnsiString ClientRootPath() const override { return "C:\\Erp\\"; }
    AnsiString PendingNumber() const override { return Pending; }
    Variant KeyValueArray() const override { return Keys; }
    void ApplyColors(TDataSet*) override { ++ColorsApplied; }
    void ShowProgress(const AnsiString& Caption, Integer Max) override
    {
        ProgressCaption = Caption;
        ProgressMax = Max;
        // A newly shown window counts from zero again. Closing keeps the counts, so a test can
        // still read them after the export ends.
        Steps = 0;
        ProgressOpen = true;
    }
    void SetProgressMax(Integer Max) override { ProgressMax = Max; }
    void StepProgress() override { ++Steps; }
    void CloseProgress() override { ProgressOpen = false; }

    bool Sorting = true;
    bool ColorManage = false;
    AnsiString Pending;
    Variant Keys;
    Integer ColorsApplied = 0;
    AnsiString ProgressCaption;
    // The value -1 tells a maximum that was not set from a real maximum of 0.
    Integer ProgressMax = -1;
    Integer Steps = 0;
    bool ProgressOpen = false;
};

// Creates a field and attaches it last, when its name and size are set. The component name joins
// dataset name and field name, so two datasets under one owner can both have an MK001 without a
// name clash. A size of 0 leaves the field's own default, which is what the number and memo fields
// use.
template <class T>
T* AddSingleField(TDataSet* dataSet, TComponent* owner, const AnsiString& name, Integer size = 0)
{
    auto* field = new T(owner);
    field->SetFieldName(name);
    field->SetName(dataSet->Name() + name);
    if (size > 0)
        field->SetSize(size);
    field->SetDataSet(dataSet);
    return field;
}

class SingleModuleTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        InstallClient("[Server Information]\r\n");
        m_brokers.reset(TBrokers::Create(nullptr));
        m_brokers->ProgramID = "YRUK27";
        m_brokers->UserID = "VK";
        m_owner.reset(new TSingleOwnerProbe);
        // The probe is passed as the owner and frees the module with itself, so dm is a plain
        // pointer that must not be deleted.
        dm = TdmSingle::Create(m_owner.get());
        dm->Brokers = m_brokers.get();
        dm->Today = "20261217";
    }

    void TearDown() override
    {
        // The probe goes first and takes the data module with it, while the brokers the module
        // points to still exist.
        m_owner.reset();
        m_brokers.reset();
        FrameworkTest::TearDown();
    }

    TSingleOwnerProbe& Owner() { return *m_owner; }
    TClientDataSet* Main() const { return dm->cdsMain; }
    // Trims the text, so padding in a stored value does not affect comparisons.
    AnsiString Text(const char* name) const { return Trim(dm->cdsMain->FieldByName(name)->AsString()); }

    // The files exported so far under the user's c_data folder (local paths).
    static std::vector<std::filesystem::path> ExportedFiles()
    {
        std::vector<std::filesystem::path> files;
        const std::filesystem::path folder = MapPath("C:\\Erp\\c_data\\VK");
        // A folder that does not exist sets the error code and yields an empty list instead of an
        // exception.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            files.push_back(entry.path());
        return files;
    }

    TdmSingle* dm = nullptr;

private:
    Owned<TBrokers> m_brokers;
    std::unique_ptr<TSingleOwnerProbe, TObjectFree> m_owner;
};
