#include "TestServers.h"

#include "platform/com/ComServ.h"

namespace {

std::mutex BlockLock;
std::condition_variable BlockChanged;
bool Released = false;

} // namespace

std::atomic<int> TTestServer::Live{0};

const TDispatchTable& TTestFont::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TTestFont>(&TAutoObject::DispatchTable())
            .Property(
                "Name", [](TTestFont& self, TDispParams&) { return Variant(self.Name); },
                [](TTestFont& self, TDispParams& p) { self.Name = p[0].AsString(); })
            .Property(
                "Size", [](TTestFont& self, TDispParams&) { return self.Size; },
                [](TTestFont& self, TDispParams& p) { self.Size = p[0]; });
    return table;
}

TTestCell::TTestCell() : Font(MakeAutoObject<TTestFont>()) {}

const TDispatchTable& TTestCell::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TTestCell>(&TAutoObject::DispatchTable())
            .Property(
                "Value", [](TTestCell& self, TDispParams&) { return self.Value; },
                [](TTestCell& self, TDispParams& p) { self.Value = p[0]; })
            .Property(
                "NumberFormatLocal", [](TTestCell& self, TDispParams&) { return self.NumberFormatLocal; },
                [](TTestCell& self, TDispParams& p) { self.NumberFormatLocal = p[0]; })
            .Property("Font", [](TTestCell& self, TDispParams&) { return self.Font; });
    return table;
}

TTestServer::TTestServer() { ++Live; }

TTestServer::~TTestServer() { --Live; }

bool TTestServer::CheckValue(const Variant& table, const Variant& code, const Variant&, const Variant& values,
                             Variant& result)
{
    if (code.AsString() != "01") {
        result = Variant::Null();
        return false;
    }
    result = VarArrayOf({table, values[0], Variant(WideString(u"\u68c0\u9a8c"))});
    return true;
}

Integer TTestServer::DoubleAll(TDispParams& params)
{
    for (Integer i = 0; i < params.Count(); ++i)
        params.Ref(i) = params[i] * Variant(2);
    return params.Count();
}

DispatchPtr TTestServer::Cells(const Variant& row, const Variant& col)
{
    const Integer r = row.AsInteger(), c = col.AsInteger();
    if (r < 1 || r > 4 || c < 1 || c > 4)
        throw ERangeError(Format("No cell at %d, %d", {r, c}));
    DispatchPtr& cell = m_cells[r - 1][c - 1];
    if (!cell)
        cell = MakeAutoObject<TTestCell>();
    return cell;
}

void TTestServer::Fail(const Variant& message) { throw EDatabaseError(message.AsString()); }

Variant TTestServer::Bytes(const Variant& size)
{
    std::vector<Byte> bytes(std::size_t(size.AsInteger()));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = Byte(i * 7 + 3);
    return Variant::FromBytes(std::move(bytes));
}

DispatchPtr TTestServer::Self() { return DispatchPtr(this); }

Variant TTestServer::Block()
{
    std::unique_lock lock(BlockLock);
    BlockChanged.wait(lock, [] { return Released; });
    return "released";
}

void TTestServer::Unblock()
{
    std::lock_guard lock(BlockLock);
    Released = true;
    BlockChanged.notify_all();
}

void TTestServer::ResetBlock()
{
    std::lock_guard lock(BlockLock);
    Released = false;
}

const TDispatchTable& TTestServer::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TTestServer>(&TAutoObject::DispatchTable())
                                            .Method("Add", &TTestServer::Add)
                                            .Method("Echo", &TTestServer::Echo)
                                            .Method("CheckValue", &TTestServer::CheckValue)
                                            .Method("DoubleAll", &TTestServer::DoubleAll)
                                            .Method("Increment", &TTestServer::Increment)
                                            .Method("Fail", &TTestServer::Fail)
                                            .Method("Bytes", &TTestServer::Bytes)
                                            .Method("Self", &TTestServer::Self)
                                            .Method("Block", &TTestServer::Block)
                                            .Property("Counter", &TTestServer::Counter, &TTestServer::SetCounter)
                                            .Property("Cells", &TTestServer::Cells);
    return table;
}

const TDispatchTable& TTestLookup::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<TTestLookup>(&TAutoObject::DispatchTable()).Property("Kind", &TTestLookup::Kind);
    return table;
}

void RegisterTestServers()
{
    RegisterAutoClass(TestServerProgID, TestServerClassID, [] { return MakeAutoObject<TTestServer>(); });
    RegisterAutoClass(TestLookupProgID, TestLookupClassID, [] { return MakeAutoObject<TTestLookup>(); });
}
