// Automation objects the tests call, in process and over the connection alike.
#pragma once

#include "platform/com/AutoObject.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

constexpr const char* TestServerProgID = "ComTest.Server";
constexpr const char* TestServerClassID = "{8E0F3A52-6C1B-4D7E-9A10-3B5C2D4E6F70}";
constexpr const char* TestLookupProgID = "ComTest.Lookup";
constexpr const char* TestLookupClassID = "{1C2D3E4F-5A6B-4C7D-8E9F-A0B1C2D3E4F5}";

// A spreadsheet-like sub-object: Font of a cell.
class TTestFont : public TAutoObject {
public:
    AnsiString Name = "Arial";
    Variant Size = 10;

protected:
    const TDispatchTable& DispatchTable() const override;
};

// One cell: Value, NumberFormatLocal and a Font sub-object.
class TTestCell : public TAutoObject {
public:
    TTestCell();
    Variant Value;
    Variant NumberFormatLocal = "G/General";
    DispatchPtr Font;

protected:
    const TDispatchTable& DispatchTable() const override;
};

// The server object: methods with by-reference arguments, properties with arguments, sub-objects, failures,
// and state that lives as long as the object (one object per connection when remote).
class TTestServer : public TAutoObject {
public:
    TTestServer();
    ~TTestServer() override;

    // Live objects of this class, to check that references are dropped.
    static std::atomic<int> Live;

    Variant Add(const Variant& a, const Variant& b) { return a + b; }
    Variant Echo(const Variant& value) { return value; }
    // Found rows of a table: true and the row in result when code is "01".
    bool CheckValue(const Variant& table, const Variant& code, const Variant& db, const Variant& values,
                    Variant& result);
    // Writes back into every argument it is given: each one doubled.
    Integer DoubleAll(TDispParams& params);
    Variant Counter() const { return m_counter; }
    void SetCounter(const Variant& value) { m_counter = value.AsInteger(); }
    Integer Increment() { return ++m_counter; }
    DispatchPtr Cells(const Variant& row, const Variant& col);
    void Fail(const Variant& message);
    Variant Bytes(const Variant& size);
    DispatchPtr Self();
    // Blocks until Unblock() is called from elsewhere (ResetBlock() arms it again).
    Variant Block();
    static void Unblock();
    static void ResetBlock();

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    Integer m_counter = 0;
    DispatchPtr m_cells[4][4];
};

// A second class for one listener serving several.
class TTestLookup : public TAutoObject {
public:
    AnsiString Kind() const { return "lookup"; }

protected:
    const TDispatchTable& DispatchTable() const override;
};

// Registers the two classes in process for the life of the test program.
void RegisterTestServers();
