// An application server for client datasets opened in packets: headers with their lines in a dataset field,
// sent in the packets asked for.
#pragma once

#include "platform/com/AutoObject.h"
#include "platform/com/ComObj.h"
#include "platform/data/DBClient.h"
#include "platform/data/DSPacket.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace packettest {

constexpr Integer kLines = 3;

// Headers ID 1..headers, NAME cycling through a few letters so an order by it interleaves the packets, AMOUNT
// from ID, each with kLines lines (NO, and the header's ID in HEAD) in the dataset field LINES.
inline std::shared_ptr<TDSStore> HeadersWithLines(Integer headers)
{
    auto lines = std::make_unique<TDSLayout>();
    lines->Add(TDSFieldDesc{.Name = "NO", .DataType = ftInteger});
    lines->Add(TDSFieldDesc{.Name = "HEAD", .DataType = ftInteger});
    auto layout = std::make_unique<TDSLayout>();
    layout->Add(TDSFieldDesc{.Name = "ID", .DataType = ftInteger});
    layout->Add(TDSFieldDesc{.Name = "NAME", .DataType = ftString, .Size = 10});
    layout->Add(TDSFieldDesc{.Name = "AMOUNT", .DataType = ftFloat});
    layout->Add(TDSFieldDesc{.Name = "LINES", .DataType = ftDataSet}, std::move(lines));
    auto store = std::make_shared<TDSStore>(std::move(layout));
    const TDSLayout& top = store->Layout();
    const TDSLayout& nested = top.Nested(0);
    const char* const names[] = {"d", "a", "c", "b", "a"};
    for (Integer id = 1; id <= headers; ++id) {
        TDSRecordBuilder header(top);
        header.SetInteger(0, id);
        header.SetBytes(1, names[id % 5]);
        header.SetFloat(2, double(id % 7));
        TDSRow* row = store->AppendRow(nullptr, 0, header.Finish());
        for (Integer no = 1; no <= kLines; ++no) {
            TDSRecordBuilder line(nested);
            line.SetInteger(0, no);
            line.SetInteger(1, id);
            store->AppendRow(row, 0, line.Finish());
        }
    }
    return store;
}

// An application server whose one provider sends the rows of a store in the packets asked for. It keeps the data
// requests it is sent, and knows nothing of one carried by an open (grDataRequest), as a server before it.
class TPacketServer : public TAutoObject {
public:
    explicit TPacketServer(std::shared_ptr<TDSStore> rows) : m_rows(std::move(rows)) {}

    Variant AS_GetRecords(TDispParams& params)
    {
        if (params[3].AsInteger() & grReset)
            m_next = 0;
        const Integer count = params[1].AsInteger();
        const TDSRowList& list = m_rows->Rows();
        const size_t end = count < 0 ? list.size() : std::min(list.size(), m_next + size_t(count));
        TPacketWriter writer(m_rows->Layout());
        for (; m_next < end; ++m_next) {
            const TDSRow& header = *list[m_next];
            writer.BeginRow(header.Data);
            writer.BeginDetails(0);
            for (const auto& line : *m_rows->FindRows(&header, 0))
                writer.Row(line->Data);
            writer.EndDetails();
            writer.EndRow();
        }
        ++Requests;
        return writer.Finish();
    }

    Variant AS_DataRequest(const Variant&, const Variant& data)
    {
        DataRequests.push_back(data);
        return Variant();
    }

    Integer Requests = 0;
    std::vector<Variant> DataRequests;

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TPacketServer>(&TAutoObject::DispatchTable())
                                                .Method("AS_GetRecords", &TPacketServer::AS_GetRecords)
                                                .Method("AS_DataRequest", &TPacketServer::AS_DataRequest);
        return table;
    }

private:
    std::shared_ptr<TDSStore> m_rows;
    size_t m_next = 0;
};

} // namespace packettest
