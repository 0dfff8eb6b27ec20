#include "services/appserver/ServerRights.h"

#include "platform/data/DSPacket.h"
#include "services/appserver/ServerSession.h"

#include <optional>

namespace {

// Positions in item 3 (own documents, or all without record-level rights) and in items 4 and 5.
struct TActionPositions {
    std::size_t Own;
    std::size_t Others;
};

TActionPositions PositionsOf(TDocumentAction action)
{
    switch (action) {
    case TDocumentAction::Add: return {9, 0};
    case TDocumentAction::Edit: return {2, 2};
    case TDocumentAction::Delete: return {3, 3};
    case TDocumentAction::Confirm: return {4, 4};
    case TDocumentAction::Unconfirm: return {5, 5};
    case TDocumentAction::Void: return {12, 7};
    }
    return {0, 0};
}

const char* NameOf(TDocumentAction action)
{
    switch (action) {
    case TDocumentAction::Add: return "add documents";
    case TDocumentAction::Edit: return "change this document";
    case TDocumentAction::Delete: return "delete this document";
    case TDocumentAction::Confirm: return "confirm this document";
    case TDocumentAction::Unconfirm: return "unconfirm this document";
    case TDocumentAction::Void: return "void or restore this document";
    }
    return "do this";
}

std::vector<AnsiString> SplitAtCommas(const AnsiString& text)
{
    std::vector<AnsiString> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == AnsiString::npos ? AnsiString::npos : comma - start));
        if (comma == AnsiString::npos)
            return items;
        start = comma + 1;
    }
}

// A field's value in a record; null for a field the layout lacks.
DbValue FieldValue(const TDSLayout& layout, const TDSRecord& record, const AnsiString& name)
{
    const Integer index = name.empty() ? -1 : layout.IndexOf(name);
    if (index < 0)
        return {};
    const TDSFieldDesc& field = layout.Field(index);
    if (field.Slot < 0 || record.IsNull(field.Slot))
        return {};
    switch (field.Kind) {
    case TDSKind::Integer: return DbValue(record.Integer64(field.Slot));
    case TDSKind::Float: return DbValue(record.Float(field.Slot));
    default: return DbValue(AnsiString(record.Bytes(field.Slot)));
    }
}

AnsiString FieldText(const TDSLayout& layout, const TDSRecord& record, const AnsiString& name)
{
    return Trim(FieldValue(layout, record, name).AsText());
}

// The fields a change of the confirm state writes beside it; changing only these is no edit.
class TConfirmFields {
public:
    explicit TConfirmFields(const TProgramSettings& settings)
        : State(Trim(settings.Value("TXN_CONFIRM_FIELD"))), Date(Trim(settings.Value("TXN_CONFIRM_DATE_FIELD"))),
          LineState(Trim(settings.Value("TXN_BODY_CONFIRM_FIELD")))
    {
    }

    bool Companion(const AnsiString& field, bool line) const
    {
        if (State.empty())
            return false;
        for (const char* stamp : {"FLAG", "MODIFIER", "MODI_DATE"})
            if (SameText(field, stamp))
                return true;
        return line ? !LineState.empty() && SameText(field, LineState)
                    : SameText(field, State) || (!Date.empty() && SameText(field, Date));
    }

    AnsiString State;
    AnsiString Date;
    AnsiString LineState;
};

// What a change of the confirm state from old to new asks for; none for no change of it.
std::optional<TDocumentAction> StateAction(const AnsiString& oldState, const AnsiString& newState)
{
    if (oldState == newState)
        return std::nullopt;
    if (oldState == "V" || newState == "V")
        return TDocumentAction::Void;
    if (newState == "Y")
        return TDocumentAction::Confirm;
    if (oldState == "Y")
        return TDocumentAction::Unconfirm;
    return TDocumentAction::Edit;
}

// Whether a modified row changed a field other than the confirm state's companions.
bool ChangesData(const TDSLayout& layout, const TDSRow& row, const TConfirmFields& confirm, bool line)
{
    for (Integer i = 0; i < layout.Count(); ++i) {
        const TDSFieldDesc& field = layout.Field(i);
        if (field.Slot < 0 || field.Kind == TDSKind::Nested || confirm.Companion(field.Name, line))
            continue;
        if (!TDSRecord::SameValue(row.Data, row.Original, field.Slot, field.Kind))
            return true;
    }
    return false;
}

// Whether the lines below a row (at any depth) hold a change that is an edit of the document.
bool LinesEdited(const TDSStore& delta, const TDSLayout& layout, const TDSRow& row, const TConfirmFields& confirm)
{
    for (Integer n = 0; n < layout.NestedCount(); ++n) {
        const TDSRowList* lines = delta.FindRows(&row, n);
        if (!lines)
            continue;
        const TDSLayout& lineLayout = layout.Nested(n);
        for (const auto& line : *lines) {
            if (line->Status == usInserted || line->Status == usDeleted)
                return true;
            if (line->Status == usModified && line->Original && ChangesData(lineLayout, *line, confirm, true))
                return true;
            if (LinesEdited(delta, lineLayout, *line, confirm))
                return true;
        }
    }
    return false;
}

class TDeltaRightsCheck {
public:
    TDeltaRightsCheck(DbConnection& company, const TProviderSql& sql, const TProgramSettings& settings,
                      const AnsiString& user)
        : m_company(company), m_sql(sql), m_confirm(settings),
          m_rights(settings.Value("POWER_DATA"), settings.Value("GROUP_LIST"), user)
    {
    }

    void Check(const TDSStore& delta) const
    {
        const TDSLayout& layout = delta.Layout();
        for (const auto& row : *delta.FindRows(nullptr, 0))
            CheckDocument(delta, layout, *row);
    }

private:
    void CheckDocument(const TDSStore& delta, const TDSLayout& layout, const TDSRow& row) const
    {
        const AnsiString newState = FieldText(layout, row.Data, m_confirm.State);
        if (row.Status == usInserted) {
            Require(TDocumentAction::Add, {}, {});
            if (const auto action = StateAction("", newState); action && *action != TDocumentAction::Edit)
                Require(*action, {}, {});
            return;
        }
        const TDSRecord& original = row.Original ? row.Original : row.Data;
        const auto [creator, group] = Owner(layout, original);
        if (row.Status == usDeleted) {
            Require(TDocumentAction::Delete, creator, group);
            return;
        }
        bool edited = LinesEdited(delta, layout, row, m_confirm);
        if (row.Status == usModified && row.Original) {
            edited = edited || ChangesData(layout, row, m_confirm, false);
            const auto action = StateAction(FieldText(layout, row.Original, m_confirm.State), newState);
            if (action)
                Require(*action, creator, group);
        }
        if (edited)
            Require(TDocumentAction::Edit, creator, group);
    }

    void Require(TDocumentAction action, const AnsiString& creator, const AnsiString& group) const
    {
        if (!m_rights.Allows(action, creator, group))
            throw EAppServerError(Format("The user has no right to %s: nothing was saved", {AnsiString(NameOf(action))}));
    }

    // The stored document's creator and group (as the delta read them when the document is gone or the table
    // keeps none); only read with record-level rights on.
    std::pair<AnsiString, AnsiString> Owner(const TDSLayout& layout, const TDSRecord& original) const
    {
        std::pair<AnsiString, AnsiString> owner{FieldText(layout, original, "CREATOR"),
                                                FieldText(layout, original, "USR_GROUP")};
        if (!m_rights.RecordLevel() || m_sql.MasterKeys.empty() || !HasOwnerColumns())
            return owner;
        AnsiString where;
        std::vector<DbValue> keys;
        for (const AnsiString& key : m_sql.MasterKeys) {
            where += (where.empty() ? "" : " AND ") + key + " = ?";
            keys.push_back(FieldValue(layout, original, key));
        }
        auto stored = m_company.Prepare("SELECT CREATOR, USR_GROUP FROM " + m_sql.MasterTable + " WHERE " + where);
        stored->BindAll(keys);
        if (stored->Step())
            owner = {Trim(stored->AsText(0)), Trim(stored->AsText(1))};
        stored->Reset();
        return owner;
    }

    bool HasOwnerColumns() const
    {
        bool creator = false, group = false;
        for (const DbColumn& column : m_company.TableColumns(m_sql.MasterTable)) {
            creator = creator || SameText(column.Name, "CREATOR");
            group = group || SameText(column.Name, "USR_GROUP");
        }
        return creator && group;
    }

    DbConnection& m_company;
    const TProviderSql& m_sql;
    TConfirmFields m_confirm;
    TUserRights m_rights;
};

} // namespace

TUserRights::TUserRights(const AnsiString& powerData, const AnsiString& groupList, const AnsiString& user)
    : m_groups(groupList), m_user(user)
{
    if (Trim(powerData).empty())
        return;
    m_items = SplitAtCommas(powerData);
    m_recordLevel = m_items.size() > 2 && (m_items[2] == "Y" || m_items[2] == "y");
}

char TUserRights::Flag(std::size_t item, std::size_t position) const
{
    if (item >= m_items.size() || position == 0 || position > m_items[item].size())
        return '\0';
    return m_items[item][position - 1];
}

bool TUserRights::Allows(TDocumentAction action, const AnsiString& creator, const AnsiString& group) const
{
    const TActionPositions positions = PositionsOf(action);
    if (action == TDocumentAction::Add || !m_recordLevel || creator.empty() || creator == m_user)
        return Flag(3, positions.Own) == 'Y';
    const bool ourGroup = !group.empty() && (m_groups.find("'" + group + "'") != AnsiString::npos ||
                                             m_groups.find("\"" + group + "\"") != AnsiString::npos);
    return Flag(ourGroup ? 4 : 5, positions.Others) == 'Y';
}

void CheckDeltaRights(DbConnection& company, const TProviderSql& sql, const TProgramSettings& settings,
                      const AnsiString& user, const TDSStore& delta)
{
    if (!delta.IsDelta())
        return;
    TDeltaRightsCheck(company, sql, settings, user).Check(delta);
}
