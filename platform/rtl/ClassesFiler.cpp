// Component streams: TReader and TWriter, and the defined properties of string lists and components.
#include "platform/rtl/Classes.h"

#include "platform/rtl/ClassesText.h"
#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace yr_classes;

namespace {

constexpr const char* kInvalidPropertyValue = "Invalid property value";
constexpr const char* kUnknownProperty = "Property %s does not exist";
constexpr const char* kInvalidImage = "Invalid stream format";
constexpr const char* kAncestorNotFound = "Ancestor for '%s' not found";
constexpr char kSignature[4] = {'T', 'P', 'F', '0'};

// Prefix flags of a component entry.
constexpr Byte ffInherited = 0x01;
constexpr Byte ffChildPos = 0x02;

// The 80-bit extended format of the stream: 64-bit mantissa with explicit integer bit, 15-bit exponent, sign.
void DoubleToExtended(double value, Byte out[10])
{
    std::memset(out, 0, 10);
    const bool negative = std::signbit(value);
    std::uint64_t mantissa = 0;
    Word exponent = 0;
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ULL;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ULL;
    } else if (value != 0) {
        int e = 0;
        const double m = std::frexp(std::fabs(value), &e);  // value = m * 2^e, m in [0.5, 1)
        mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
        exponent = static_cast<Word>(e - 1 + 16383);
    }
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<Byte>(mantissa >> (8 * i));
    const Word signAndExponent = static_cast<Word>(exponent | (negative ? 0x8000 : 0));
    out[8] = static_cast<Byte>(signAndExponent & 0xFF);
    out[9] = static_cast<Byte>(signAndExponent >> 8);
}

double ExtendedToDouble(const Byte in[10])
{
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | in[i];
    const Word signAndExponent = static_cast<Word>(in[8] | (in[9] << 8));
    const bool negative = (signAndExponent & 0x8000) != 0;
    const int exponent = signAndExponent & 0x7FFF;
    double value = 0;
    if (exponent == 0x7FFF)
        value = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    else if (mantissa != 0)
        value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}

template <class T>
T ReadRaw(TReader& reader)
{
    T value{};
    reader.Read(&value, sizeof(T));
    return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TReader: values

void TReader::Read(void* buffer, Integer count)
{
    m_stream->ReadBuffer(buffer, count);
}

TValueType TReader::ReadValue()
{
    return static_cast<TValueType>(ReadRaw<Byte>(*this));
}

TValueType TReader::NextValue()
{
    const TValueType value = ReadValue();
    m_stream->Seek(-1, soCurrent);
    return value;
}

bool TReader::EndOfList()
{
    return NextValue() == vaNull;
}

void TReader::ReadListBegin()
{
    if (ReadValue() != vaList)
        PropValueError();
}

void TReader::ReadListEnd()
{
    if (ReadValue() != vaNull)
        PropValueError();
}

Integer TReader::ReadInteger()
{
    switch (ReadValue()) {
    case vaInt8:
        return ReadRaw<std::int8_t>(*this);
    case vaInt16:
        return ReadRaw<std::int16_t>(*this);
    case vaInt32:
        return ReadRaw<std::int32_t>(*this);
    default:
        PropValueError();
    }
}

Int64 TReader::ReadInt64()
{
    if (NextValue() == vaInt64) {
        ReadValue();
        return ReadRaw<std::int64_t>(*this);
    }
    return ReadInteger();
}

bool TReader::ReadBoolean()
{
    return ReadValue() == vaTrue;
}

AnsiString TReader::ReadString()
{
    Integer length = 0;
    switch (ReadValue()) {
    case vaString:
        length = ReadRaw<Byte>(*this);
        break;
    case vaLString:
    case vaUTF8String:
        length = ReadRaw<std::int32_t>(*this);
        break;
    case vaWString:
        m_stream->Seek(-1, soCurrent);
        return WideToMultiByte(CP_ACP, ReadWideString());
    default:
        PropValueError();
    }
    if (length < 0)
        PropValueError();
    AnsiString result(static_cast<size_t>(length), '\0');
    Read(result.data(), length);
    return result;
}

WideString TReader::ReadWideString()
{
    if (NextValue() != vaWString) {
        const bool utf8 = NextValue() == vaUTF8String;
        const AnsiString narrow = ReadString();
        return utf8 ? Utf8ToWide(narrow) : MultiByteToWide(CP_ACP, narrow);
    }
    ReadValue();
    const auto count = ReadRaw<std::int32_t>(*this);
    if (count < 0)
        PropValueError();
    WideString result(static_cast<size_t>(count), u'\0');
    for (auto& c : result)
        c = static_cast<char16_t>(ReadRaw<std::uint16_t>(*this));
    return result;
}

char TReader::ReadChar()
{
    const AnsiString text = ReadString();
    if (text.size() > 1)
        PropValueError();
    return text.empty() ? '\0' : text[0];
}

Extended TReader::ReadFloat()
{
    if (NextValue() != vaExtended)
        return ReadInteger();
    ReadValue();
    Byte bytes[10];
    Read(bytes, 10);
    return ExtendedToDouble(bytes);
}

Single TReader::ReadSingle()
{
    if (NextValue() != vaSingle)
        return static_cast<Single>(ReadInteger());
    ReadValue();
    return ReadRaw<float>(*this);
}

Currency TReader::ReadCurrency()
{
    if (NextValue() != vaCurrency)
        return Currency::FromScaled(static_cast<Int64>(ReadInteger()) * 10000);
    ReadValue();
    return Currency::FromScaled(ReadRaw<std::int64_t>(*this));
}

TDateTime TReader::ReadDate()
{
    if (NextValue() != vaDate)
        return ReadInteger();
    ReadValue();
    return ReadRaw<double>(*this);
}

AnsiString TReader::ReadIdent()
{
    switch (ReadValue()) {
    case vaIdent:
        return ReadStr();
    case vaFalse:
        return "False";
    case vaTrue:
        return "True";
    case vaNil:
        return "nil";
    case vaNull:
        return "Null";
    default:
        PropValueError();
    }
}

AnsiString TReader::ReadStr()
{
    const Byte length = ReadRaw<Byte>(*this);
    AnsiString result(length, '\0');
    Read(result.data(), length);
    return result;
}

Variant TReader::ReadVariant()
{
    switch (NextValue()) {
    case vaNil:
        ReadValue();
        return Variant();
    case vaNull:
        ReadValue();
        return Variant::Null();
    case vaInt8:
    case vaInt16:
    case vaInt32:
        return Variant(ReadInteger());
    case vaInt64:
        return Variant(static_cast<long long>(ReadInt64()));
    case vaExtended:
        return Variant(static_cast<double>(ReadFloat()));
    case vaSingle:
        return Variant(ReadSingle());
    case vaCurrency:
        return Variant(ReadCurrency());
    case vaDate:
        return Variant::FromDate(ReadDate());
    case vaString:
    case vaLString:
        return Variant(ReadString());
    case vaWString:
    case vaUTF8String:
        return Variant(ReadWideString());
    case vaFalse:
    case vaTrue:
        return Variant(ReadValue() == vaTrue);
    default:
        throw EReadError("Stream read error");
    }
}

void TReader::SkipValue()
{
    const auto skip = [this](Int64 count) { m_stream->Seek(count, soCurrent); };
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        return;
    case vaList:
        while (!EndOfList())
            SkipValue();
        ReadListEnd();
        return;
    case vaInt8:
        skip(1);
        return;
    case vaInt16:
        skip(2);
        return;
    case vaInt32:
    case vaSingle:
        skip(4);
        return;
    case vaExtended:
        skip(10);
        return;
    case vaString:
    case vaIdent:
        ReadStr();
        return;
    case vaBinary:
    case vaLString:
    case vaUTF8String:
        skip(ReadRaw<std::int32_t>(*this));
        return;
    case vaWString:
        skip(2 * static_cast<Int64>(ReadRaw<std::int32_t>(*this)));
        return;
    case vaSet:
        while (!ReadStr().empty()) {
        }
        return;
    case vaCollection:
        while (!EndOfList()) {
            const TValueType next = NextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32)
                SkipValue();
            ReadListBegin();
            while (!EndOfList()) {
                ReadStr();
                SkipValue();
            }
            ReadListEnd();
        }
        ReadListEnd();
        return;
    case vaCurrency:
    case vaDate:
    case vaInt64:
        skip(8);
        return;
    default:
        PropValueError();
    }
}

void TReader::ReadSignature()
{
    char signature[4];
    Read(signature, 4);
    if (std::memcmp(signature, kSignature, 4) != 0)
        throw EReadError(kInvalidImage);
}

void TReader::PropValueError()
{
    throw EReadError(kInvalidPropertyValue);
}

void TReader::PropertyError(const AnsiString& name)
{
    SkipValue();
    throw EReadError(FormatText(kUnknownProperty, {name}));
}

// ---------------------------------------------------------------------------------------------------------------
// TReader: properties

void TReader::ReadProperty(TPersistent* instance)
{
    const AnsiString fullName = ReadStr();
    TPersistent* target = instance;
    std::string_view path = fullName;
    for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.')) {
        const AnsiString step(path.substr(0, dot));
        PPropInfo info = GetPropInfo(target->ClassType(), step);
        auto* next = info && info->Kind() == tkClass ? dynamic_cast<TPersistent*>(info->GetObject(target)) : nullptr;
        if (!next)
            PropertyError(step);
        target = next;
        path.remove_prefix(dot + 1);
    }
    if (PPropInfo info = GetPropInfo(target->ClassType(), path)) {
        ReadPropValue(target, info);
        return;
    }
    // Not published: one of the class's own defined properties, or unknown.
    m_propName = AnsiString(path);
    target->DefineProperties(this);
    if (m_propName.empty())
        return;
    const AnsiString missing = m_propName;
    m_propName.clear();
    try {
        PropertyError(missing);
    } catch (const EReadError& e) {
        bool handled = false;
        OnError(this, e.Message(), handled);
        if (!handled)
            throw;
    }
}

void TReader::ReadProperties(TPersistent* instance)
{
    while (!EndOfList())
        ReadProperty(instance);
    ReadListEnd();
}

Int64 TReader::ReadSet(PTypeInfo setType)
{
    if (ReadValue() != vaSet)
        PropValueError();
    PTypeInfo element = setType->CompType;
    std::uint64_t bits = 0;
    for (AnsiString name = ReadStr(); !name.empty(); name = ReadStr()) {
        const Integer ordinal = GetEnumValue(element, name);
        if (ordinal < 0 || ordinal >= 64)
            PropValueError();
        bits |= std::uint64_t{1} << ordinal;
    }
    return static_cast<Int64>(bits);
}

void TReader::ReadPropValue(TPersistent* instance, PPropInfo info)
{
    PTypeInfo type = info->PropType();
    switch (type->Kind) {
    case tkInteger:
        if (NextValue() == vaIdent) {
            const AnsiString ident = ReadIdent();
            Integer value = 0;
            const TIdentToInt identToInt = FindIdentToInt(type);
            if (!identToInt || !identToInt(ident, value))
                PropValueError();
            info->SetOrd(instance, value);
            return;
        }
        info->SetOrd(instance, type->OrdType == otULong ? ReadInt64() : ReadInteger());
        return;
    case tkChar:
        info->SetOrd(instance, static_cast<unsigned char>(ReadChar()));
        return;
    case tkWChar: {
        const WideString text = ReadWideString();
        info->SetOrd(instance, text.empty() ? 0 : text[0]);
        return;
    }
    case tkEnumeration: {
        const Integer ordinal = GetEnumValue(type, ReadIdent());
        if (ordinal < 0)
            PropValueError();
        info->SetOrd(instance, ordinal);
        return;
    }
    case tkSet:
        info->SetOrd(instance, ReadSet(type));
        return;
    case tkFloat:
        switch (NextValue()) {
        case vaSingle:
            info->SetFloat(instance, ReadSingle());
            return;
        case vaCurrency:
            info->SetFloat(instance, ReadCurrency().ToDouble());
            return;
        case vaDate:
            info->SetFloat(instance, ReadDate());
            return;
        default:
            info->SetFloat(instance, ReadFloat());
            return;
        }
    case tkString:
    case tkLString:
        info->SetStr(instance, ReadString());
        return;
    case tkWString:
        info->SetWideStr(instance, ReadWideString());
        return;
    case tkInt64:
        info->SetOrd(instance, ReadInt64());
        return;
    case tkVariant:
        info->SetVariant(instance, ReadVariant());
        return;
    case tkMethod: {
        if (NextValue() == vaNil) {
            ReadValue();
            info->SetMethod(instance, TMethod{});
            return;
        }
        const AnsiString name = ReadIdent();
        TComponent* root = m_lookupRoot ? m_lookupRoot : m_root;
        const TMethod method = FindPublishedMethod(root, name);
        if (!method.Assigned())
            throw EReadError(FormatText("Method %s not found", {name}));
        info->SetMethod(instance, method);
        return;
    }
    case tkClass:
        switch (NextValue()) {
        case vaNil:
            ReadValue();
            info->SetObject(instance, nullptr);
            return;
        case vaCollection: {
            ReadValue();
            auto* collection = dynamic_cast<TCollection*>(info->GetObject(instance));
            if (!collection)
                PropValueError();
            ReadCollection(collection);
            return;
        }
        default:
            // A reference to another component by name, resolved once the whole stream is read.
            m_fixups.push_back(Fixup{instance, info, ReadIdent()});
            return;
        }
    default:
        PropValueError();
    }
}

void TReader::ReadCollection(TCollection* collection)
{
    collection->BeginUpdate();
    try {
        if (!EndOfList())
            collection->Clear();
        while (!EndOfList()) {
            const TValueType next = NextValue();
            if (next == vaInt8 || next == vaInt16 || next == vaInt32)
                ReadInteger();
            TCollectionItem* item = collection->Add();
            ReadListBegin();
            while (!EndOfList())
                ReadProperty(item);
            ReadListEnd();
        }
        ReadListEnd();
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

void TReader::DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc&, bool)
{
    if (!readData || m_propName.empty() || !SameTextIgnoringCase(name, m_propName))
        return;
    readData(this);
    m_propName.clear();
}

void TReader::DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc&, bool)
{
    if (!readData || m_propName.empty() || !SameTextIgnoringCase(name, m_propName))
        return;
    if (NextValue() != vaBinary) {
        SkipValue();
        PropValueError();
    }
    ReadValue();
    const auto count = ReadRaw<std::int32_t>(*this);
    if (count < 0)
        PropValueError();
    TMemoryStream data;
    data.SetSize(count);
    Read(data.Memory(), count);
    m_propName.clear();
    readData(&data);
}

// ---------------------------------------------------------------------------------------------------------------
// TReader: components

namespace {

// The prefix byte of a component entry: flags in the low nibble, a child position when flagged.
Byte ReadPrefix(TReader& reader)
{
    if ((static_cast<Byte>(reader.NextValue()) & 0xF0) != 0xF0)
        return 0;
    const auto flags = static_cast<Byte>(static_cast<Byte>(reader.ReadValue()) & 0x0F);
    if (flags & ffChildPos)
        reader.ReadInteger();
    return flags;
}

} // namespace

TComponent* TReader::ReadRootComponent(TComponent* root)
{
    ReadSignature();
    ReadPrefix(*this);
    const AnsiString className = ReadStr();
    const AnsiString name = ReadStr();
    TComponent* result = root;
    if (!result) {
        TObject* created = FindClass(className)->Create(nullptr);
        result = dynamic_cast<TComponent*>(created);
        if (!result) {
            created->Free();
            throw EReadError(kInvalidImage);
        }
    }
    try {
        if (!name.empty() && !result->ComponentState().Contains(csDesigning))
            result->SetName(name);
        m_root = result;
        m_lookupRoot = result;
        Owner = result;
        m_loaded.clear();
        m_loaded.push_back(result);
        result->Loading();
        result->SetState(csReading, true);
        result->ReadState(this);
        result->SetState(csReading, false);
        FixupReferences();
        for (TComponent* component : m_loaded)
            component->Loaded();
    } catch (...) {
        for (TComponent* component : m_loaded) {
            component->SetState(csReading, false);
            component->SetState(csLoading, false);
        }
        if (!root)
            result->Free();
        throw;
    }
    return result;
}

TComponent* TReader::ReadComponent(TComponent* component)
{
    const Byte flags = ReadPrefix(*this);
    const AnsiString className = ReadStr();
    const AnsiString name = ReadStr();
    TComponent* result = component;
    bool created = false;
    if (!result && Owner)
        result = Owner->FindComponent(name);  // built in code, or inherited
    if (!result) {
        if (flags & ffInherited)
            throw EReadError(FormatText(kAncestorNotFound, {name}));
        TObject* object = FindClass(className)->Create(Owner);
        result = dynamic_cast<TComponent*>(object);
        if (!result) {
            object->Free();
            throw EReadError(kInvalidImage);
        }
        created = true;
    }
    try {
        if (created)
            result->SetName(name);
        result->Loading();
        result->SetState(csReading, true);
        if (std::find(m_loaded.begin(), m_loaded.end(), result) == m_loaded.end())
            m_loaded.push_back(result);
        result->ReadState(this);
        result->SetState(csReading, false);
    } catch (...) {
        if (created) {
            m_loaded.erase(std::remove(m_loaded.begin(), m_loaded.end(), result), m_loaded.end());
            result->Free();
        }
        throw;
    }
    return result;
}

void TReader::ReadData(TComponent* instance)
{
    ReadProperties(instance);
    TComponent* oldParent = Parent;
    TComponent* oldOwner = Owner;
    Parent = instance->GetChildParent();
    Owner = instance->GetChildOwner();
    if (!Owner)
        Owner = m_root;
    try {
        while (!EndOfList())
            ReadComponent(nullptr);
        ReadListEnd();
    } catch (...) {
        Parent = oldParent;
        Owner = oldOwner;
        throw;
    }
    Parent = oldParent;
    Owner = oldOwner;
}

void TReader::FixupReferences()
{
    TComponent* root = m_lookupRoot ? m_lookupRoot : m_root;
    for (const Fixup& fixup : m_fixups) {
        TComponent* found = nullptr;
        std::string_view name = fixup.Name;
        const size_t dot = name.find('.');
        if (root && SameTextIgnoringCase(name, "Owner"))
            found = root;
        else if (root && dot == std::string_view::npos)
            found = SameTextIgnoringCase(root->Name(), name) ? root : root->FindComponent(name);
        else if (root && SameTextIgnoringCase(name.substr(0, dot), root->Name()))
            found = root->FindComponent(name.substr(dot + 1));
        // References into other roots are left unset; nothing here holds one.
        if (found)
            fixup.Info->SetObject(fixup.Instance, found);
    }
    m_fixups.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// TWriter

void TWriter::Write(const void* buffer, Integer count)
{
    m_stream->WriteBuffer(buffer, count);
}

void TWriter::WriteValue(TValueType value)
{
    const auto code = static_cast<Byte>(value);
    Write(&code, 1);
}

void TWriter::WriteInteger(Int64 value)
{
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        const auto v = static_cast<std::int8_t>(value);
        Write(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        const auto v = static_cast<std::int16_t>(value);
        Write(&v, 2);
    } else if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        WriteValue(vaInt32);
        const auto v = static_cast<std::int32_t>(value);
        Write(&v, 4);
    } else {
        WriteValue(vaInt64);
        const auto v = static_cast<std::int64_t>(value);
        Write(&v, 8);
    }
}

void TWriter::WriteString(const AnsiString& value)
{
    if (value.size() <= 255) {
        WriteValue(vaString);
        const auto length = static_cast<Byte>(value.size());
        Write(&length, 1);
    } else {
        WriteValue(vaLString);
        const auto length = static_cast<std::int32_t>(value.size());
        Write(&length, 4);
    }
    Write(value.data(), static_cast<Integer>(value.size()));
}

void TWriter::WriteWideString(const WideString& value)
{
    WriteValue(vaWString);
    const auto count = static_cast<std::int32_t>(value.size());
    Write(&count, 4);
    for (char16_t c : value) {
        const auto unit = static_cast<std::uint16_t>(c);
        Write(&unit, 2);
    }
}

void TWriter::WriteFloat(Extended value)
{
    WriteValue(vaExtended);
    Byte bytes[10];
    DoubleToExtended(static_cast<double>(value), bytes);
    Write(bytes, 10);
}

void TWriter::WriteSingle(Single value)
{
    WriteValue(vaSingle);
    Write(&value, 4);
}

void TWriter::WriteCurrency(Currency value)
{
    WriteValue(vaCurrency);
    const std::int64_t scaled = value.Scaled();
    Write(&scaled, 8);
}

void TWriter::WriteDate(TDateTime value)
{
    WriteValue(vaDate);
    Write(&value, 8);
}

void TWriter::WriteIdent(const AnsiString& ident)
{
    if (SameTextIgnoringCase(ident, "False"))
        WriteValue(vaFalse);
    else if (SameTextIgnoringCase(ident, "True"))
        WriteValue(vaTrue);
    else if (SameTextIgnoringCase(ident, "Null"))
        WriteValue(vaNull);
    else if (SameTextIgnoringCase(ident, "nil"))
        WriteValue(vaNil);
    else {
        WriteValue(vaIdent);
        WriteStr(ident);
    }
}

void TWriter::WriteVariant(const Variant& value)
{
    switch (VarType(value) & varTypeMask) {
    case varEmpty:
        WriteValue(vaNil);
        return;
    case varNull:
        WriteValue(vaNull);
        return;
    case varOleStr:
        WriteWideString(value.AsWideString());
        return;
    case varString:
        WriteString(value.AsString());
        return;
    case varByte:
    case varSmallint:
    case varInteger:
    case varInt64:
        WriteInteger(value.AsInt64());
        return;
    case varSingle:
        WriteSingle(value.AsSingle());
        return;
    case varDouble:
        WriteFloat(value.AsDouble());
        return;
    case varCurrency:
        WriteCurrency(value.AsCurrency());
        return;
    case varDate:
        WriteDate(value.AsDate());
        return;
    case varBoolean:
        WriteBoolean(value.AsBoolean());
        return;
    default:
        throw EWriteError("Stream write error");
    }
}

void TWriter::WriteStr(const AnsiString& value)
{
    const auto length = static_cast<Byte>(std::min<size_t>(value.size(), 255));
    Write(&length, 1);
    Write(value.data(), length);
}

void TWriter::WriteSignature()
{
    Write(kSignature, 4);
}

void TWriter::WriteProperties(TPersistent* instance)
{
    for (PPropInfo info : GetPropList(instance->ClassType()))
        if (IsStoredProp(instance, info))
            WriteProperty(instance, info);
    instance->DefineProperties(this);
}

void TWriter::WriteProperty(TPersistent* instance, PPropInfo info)
{
    if (!info->IsReadable())
        return;
    PTypeInfo type = info->PropType();
    // Objects held by a property are written through their own properties even without a setter.
    if (!info->IsWritable() && type->Kind != tkClass)
        return;
    switch (type->Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
        const Int64 value = info->GetOrd(instance);
        if (info->Default && *info->Default == value)
            return;
        WritePropName(info->Name());
        if (type->Kind == tkInteger) {
            AnsiString ident;
            const TIntToIdent intToIdent = FindIntToIdent(type);
            if (intToIdent && intToIdent(static_cast<Integer>(value), ident))
                WriteIdent(ident);
            else
                WriteInteger(value);
        } else if (type->Kind == tkChar) {
            WriteChar(static_cast<char>(value));
        } else if (type->Kind == tkWChar) {
            WriteWideString(WideString(1, static_cast<char16_t>(value)));
        } else if (type->Kind == tkEnumeration) {
            WriteIdent(GetEnumName(type, static_cast<Integer>(value)));
        } else {
            WriteValue(vaSet);
            const auto bits = static_cast<std::uint64_t>(value);
            for (Integer i = 0; i < 64; ++i)
                if (bits & (std::uint64_t{1} << i))
                    WriteStr(GetEnumName(type->CompType, i));
            WriteStr({});
        }
        return;
    }
    case tkInt64: {
        const Int64 value = info->GetOrd(instance);
        if (value == info->Default.value_or(0))
            return;
        WritePropName(info->Name());
        WriteInteger(value);
        return;
    }
    case tkFloat: {
        const Extended value = info->GetFloat(instance);
        if (value == 0)
            return;
        WritePropName(info->Name());
        if (type->FloatType == ftSingle)
            WriteSingle(static_cast<Single>(value));
        else if (type->FloatType == ftCurr)
            WriteCurrency(Currency(static_cast<double>(value)));
        else if (type == DateTimeTypeInfo())
            WriteDate(static_cast<double>(value));
        else
            WriteFloat(value);
        return;
    }
    case tkString:
    case tkLString: {
        const AnsiString value = info->GetStr(instance);
        if (value.empty())
            return;
        WritePropName(info->Name());
        WriteString(value);
        return;
    }
    case tkWString: {
        const WideString value = info->GetWideStr(instance);
        if (value.empty())
            return;
        WritePropName(info->Name());
        WriteWideString(value);
        return;
    }
    case tkMethod: {
        const TMethod method = info->GetMethod(instance);
        if (!method.Assigned())
            return;
        TComponent* root = m_lookupRoot ? m_lookupRoot : m_root;
        AnsiString name = root ? root->MethodName(method.Code) : AnsiString();
        if (name.empty() && method.Data)
            name = method.Data->MethodName(method.Code);
        // A handler without a published name (a lambda) cannot be written by name.
        if (name.empty())
            return;
        WritePropName(info->Name());
        WriteIdent(name);
        return;
    }
    case tkVariant: {
        const Variant value = info->GetVariant(instance);
        if (VarIsClear(value))
            return;
        WritePropName(info->Name());
        WriteVariant(value);
        return;
    }
    case tkClass: {
        TObject* object = info->GetObject(instance);
        if (!object)
            return;
        if (auto* component = dynamic_cast<TComponent*>(object)) {
            const AnsiString reference = ComponentReference(component);
            if (reference.empty() || !info->IsWritable())
                return;
            WritePropName(info->Name());
            WriteIdent(reference);
        } else if (auto* collection = dynamic_cast<TCollection*>(object)) {
            WritePropName(info->Name());
            WriteCollection(collection);
        } else if (auto* persistent = dynamic_cast<TPersistent*>(object)) {
            const AnsiString savedPath = m_propPath;
            m_propPath += info->Name() + ".";
            try {
                WriteProperties(persistent);
            } catch (...) {
                m_propPath = savedPath;
                throw;
            }
            m_propPath = savedPath;
        }
        return;
    }
    default:
        return;
    }
}

AnsiString TWriter::ComponentReference(const TComponent* component) const
{
    const TComponent* root = m_lookupRoot ? m_lookupRoot : m_root;
    if (component->Owner() == root)
        return component->Name();
    if (component == root)
        return "Owner";
    if (component->Owner() && !component->Owner()->Name().empty() && !component->Name().empty())
        return component->Owner()->Name() + "." + component->Name();
    if (!component->Name().empty())
        return component->Name() + ".Owner";
    return {};
}

void TWriter::WriteCollection(TCollection* collection)
{
    WriteValue(vaCollection);
    const AnsiString savedPath = m_propPath;
    m_propPath.clear();
    for (Integer i = 0; i < collection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(collection->Items(i));
        WriteListEnd();
    }
    m_propPath = savedPath;
    WriteListEnd();
}

void TWriter::WriteComponent(TComponent* component)
{
    component->SetState(csWriting, true);
    try {
        component->WriteState(this);
    } catch (...) {
        component->SetState(csWriting, false);
        throw;
    }
    component->SetState(csWriting, false);
}

void TWriter::WriteData(TComponent* instance)
{
    WriteStr(instance->ClassName());
    WriteStr(instance->Name());
    WriteProperties(instance);
    WriteListEnd();
    instance->GetChildren([this](TComponent* child) { WriteComponent(child); }, m_root);
    WriteListEnd();
}

void TWriter::WriteRootComponent(TComponent* root)
{
    m_root = root;
    m_lookupRoot = root;
    WriteSignature();
    WriteComponent(root);
}

void TWriter::DefineProperty(const AnsiString& name, const TReaderProc&, const TWriterProc& writeData, bool hasData)
{
    if (!hasData || !writeData)
        return;
    WritePropName(name);
    writeData(this);
}

void TWriter::DefineBinaryProperty(const AnsiString& name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData)
{
    if (!hasData || !writeData)
        return;
    TMemoryStream data;
    writeData(&data);
    WritePropName(name);
    WriteValue(vaBinary);
    const auto size = static_cast<std::int32_t>(data.Size());
    Write(&size, 4);
    Write(data.Memory(), size);
}

// ---------------------------------------------------------------------------------------------------------------
// Defined properties of the core classes, and whole-stream helpers

void TStrings::DefineProperties(TFiler* filer)
{
    const auto readData = [this](TReader* reader) {
        reader->ReadListBegin();
        BeginUpdate();
        try {
            Clear();
            while (!reader->EndOfList())
                Add(reader->ReadString());
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        reader->ReadListEnd();
    };
    const auto writeData = [this](TWriter* writer) {
        writer->WriteListBegin();
        for (Integer i = 0; i < Count(); ++i)
            writer->WriteString(Get(i));
        writer->WriteListEnd();
    };
    filer->DefineProperty("Strings", readData, writeData, Count() > 0);
}

void TComponent::DefineProperties(TFiler* filer)
{
    const auto left = static_cast<Word>(DesignInfo & 0xFFFF);
    const auto top = static_cast<Word>((static_cast<Cardinal>(DesignInfo) >> 16) & 0xFFFF);
    filer->DefineProperty(
        "Left",
        [this](TReader* reader) {
            const auto value = static_cast<Cardinal>(static_cast<Word>(reader->ReadInteger()));
            DesignInfo = static_cast<Integer>((static_cast<Cardinal>(DesignInfo) & 0xFFFF0000u) | value);
        },
        [left](TWriter* writer) { writer->WriteInteger(left); }, left != 0);
    filer->DefineProperty(
        "Top",
        [this](TReader* reader) {
            const auto value = static_cast<Cardinal>(static_cast<Word>(reader->ReadInteger()));
            DesignInfo = static_cast<Integer>((static_cast<Cardinal>(DesignInfo) & 0x0000FFFFu) | (value << 16));
        },
        [top](TWriter* writer) { writer->WriteInteger(top); }, top != 0);
}

void TComponent::ReadState(TReader* reader)
{
    reader->ReadData(this);
}

void TComponent::WriteState(TWriter* writer)
{
    writer->WriteData(this);
}

void TReader::ReadLoadedProperties(TComponent* component)
{
    m_root = component->Owner() ? component->Owner() : component;
    m_lookupRoot = m_root;
    component->Loading();
    component->SetState(csReading, true);
    try {
        ReadProperties(component);
        FixupReferences();
    } catch (...) {
        component->SetState(csReading, false);
        component->SetState(csLoading, false);
        throw;
    }
    component->SetState(csReading, false);
    component->Loaded();
}

void ReadComponentProperties(TComponent* component, std::string_view bytes)
{
    TStringStream stream{AnsiString(bytes)};
    TReader reader(&stream);
    reader.ReadLoadedProperties(component);
}

AnsiString WriteComponentProperties(TComponent* component)
{
    TStringStream stream;
    TWriter writer(&stream);
    writer.SetRoot(component->Owner() ? component->Owner() : component);
    writer.WriteProperties(component);
    writer.WriteListEnd();
    return stream.DataString();
}

void WriteComponentToStream(TStream* stream, TComponent* root)
{
    TWriter writer(stream);
    writer.WriteRootComponent(root);
}

TComponent* ReadComponentFromStream(TStream* stream, TComponent* root)
{
    TReader reader(stream);
    return reader.ReadRootComponent(root);
}
