// The component model's core classes: persistent objects, string lists, components, lists and streams.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/System.h"
#include "platform/rtl/TypInfo.h"

#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

class TFiler;
class TReader;
class TWriter;
class TStream;
class TComponent;

YR_DECLARE_EXCEPTION(EComponentError, Exception);
YR_DECLARE_EXCEPTION(EFilerError, EStreamError);
YR_DECLARE_EXCEPTION(EClassNotFound, EFilerError);
YR_DECLARE_EXCEPTION(EMethodNotFound, EFilerError);
YR_DECLARE_EXCEPTION(EInvalidImage, EFilerError);

// An object that can copy itself from another (Assign) and take part in component streams.
class TPersistent : public TObject {
    DECLARE_CLASS(TPersistent, TObject)
public:
    // Copies source's state; classes that cannot raise EConvertError "Cannot assign a X to a Y".
    virtual void Assign(const TPersistent* source);
    virtual AnsiString GetNamePath() const;

protected:
    // Lets the source class teach an unrelated destination class how to copy it.
    virtual void AssignTo(TPersistent* dest) const;
    // Declares values written to component streams beyond the published properties.
    virtual void DefineProperties(TFiler* filer);
    virtual TPersistent* GetOwner() const { return nullptr; }

    friend class TFiler;
    friend class TReader;
    friend class TWriter;

private:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

PUBLISHED_ENUM(TDuplicates, dupIgnore, dupAccept, dupError);

// The keys and buttons held during a keyboard or mouse event.
PUBLISHED_ENUM(TShiftStateItem, ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble);
PUBLISHED_SET(TShiftState, TShiftStateItem);

// How a text sits in its space (fields, labels, grid columns).
PUBLISHED_ENUM(TAlignment, taLeftJustify, taRightJustify, taCenter);

// An ordered list of strings, each with an optional object, with the class library's text forms.
class TStrings : public TPersistent {
    DECLARE_CLASS(TStrings, TPersistent)
public:
    virtual Integer Count() const = 0;
    AnsiString Strings(Integer index) const { return Get(index); }
    void SetStrings(Integer index, const AnsiString& s) { Put(index, s); }
    AnsiString operator[](Integer index) const { return Get(index); }
    TObject* Objects(Integer index) const { return GetObject(index); }
    void SetObjects(Integer index, TObject* object) { PutObject(index, object); }

    virtual Integer Add(const AnsiString& s);
    virtual Integer AddObject(const AnsiString& s, TObject* object);
    void Append(const AnsiString& s) { Add(s); }
    virtual void AddStrings(const TStrings* strings);
    virtual void Insert(Integer index, const AnsiString& s) = 0;
    virtual void InsertObject(Integer index, const AnsiString& s, TObject* object);
    virtual void Delete(Integer index) = 0;
    virtual void Clear() = 0;
    virtual void Exchange(Integer index1, Integer index2);
    virtual void Move(Integer curIndex, Integer newIndex);
    void Assign(const TPersistent* source) override;
    bool Equals(const TStrings* strings) const;

    virtual Integer IndexOf(const AnsiString& s) const;
    Integer IndexOfName(const AnsiString& name) const;
    Integer IndexOfObject(const TObject* object) const;

    // name=value lines; the separator is NameValueSeparator.
    AnsiString Names(Integer index) const;
    AnsiString Values(const AnsiString& name) const;
    // An empty value deletes the line, as the class library does.
    void SetValues(const AnsiString& name, const AnsiString& value);
    AnsiString ValueFromIndex(Integer index) const;
    void SetValueFromIndex(Integer index, const AnsiString& value);

    // Lines joined with CRLF after each; setting splits at CRLF, LF and lone CR.
    virtual AnsiString Text() const;
    virtual void SetText(const AnsiString& text);
    AnsiString CommaText() const;
    void SetCommaText(const AnsiString& text);
    AnsiString DelimitedText() const;
    void SetDelimitedText(const AnsiString& text);

    char Delimiter() const { return m_delimiter; }
    void SetDelimiter(char delimiter) { m_delimiter = delimiter; }
    char QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(char quoteChar) { m_quoteChar = quoteChar; }
    char NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(char separator) { m_nameValueSeparator = separator; }
    // When set, only the delimiter separates items (spaces stay inside them).
    bool StrictDelimiter() const { return m_strictDelimiter; }
    void SetStrictDelimiter(bool strict) { m_strictDelimiter = strict; }

    virtual Integer Capacity() const { return Count(); }
    virtual void SetCapacity(Integer) {}

    void BeginUpdate();
    void EndUpdate();

    // Plain byte text; Windows-style paths are mapped to this machine's files.
    virtual void LoadFromFile(const AnsiString& fileName);
    virtual void SaveToFile(const AnsiString& fileName) const;
    virtual void LoadFromStream(TStream* stream);
    virtual void SaveToStream(TStream* stream) const;

protected:
    virtual AnsiString Get(Integer index) const = 0;
    virtual void Put(Integer index, const AnsiString& s);
    virtual TObject* GetObject(Integer index) const;
    virtual void PutObject(Integer index, TObject* object);
    // Replaces the line of a name when its value changes (a sorted list re-files it).
    virtual void PutNameValue(Integer index, const AnsiString& line) { Put(index, line); }
    virtual void SetUpdateState(bool updating);
    virtual Integer CompareStrings(const AnsiString& s1, const AnsiString& s2) const;
    Integer UpdateCount() const { return m_updateCount; }
    [[noreturn]] static void Error(const char* messageFormat, Integer data);
    // Streams the lines as the defined property "Strings".
    void DefineProperties(TFiler* filer) override;

private:
    Integer m_updateCount = 0;
    char m_delimiter = ',';
    char m_quoteChar = '"';
    char m_nameValueSeparator = '=';
    bool m_strictDelimiter = false;
};

class TStringList;
using TStringListSortCompare = Integer (*)(TStringList* list, Integer index1, Integer index2);

// The string list: a TStrings with storage, sorting, duplicate rules and change events.
class TStringList : public TStrings {
    DECLARE_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    ~TStringList() override;

    Integer Count() const override { return static_cast<Integer>(m_items.size()); }
    Integer Add(const AnsiString& s) override;
    Integer AddObject(const AnsiString& s, TObject* object) override;
    void Insert(Integer index, const AnsiString& s) override;
    void InsertObject(Integer index, const AnsiString& s, TObject* object) override;
    void Delete(Integer index) override;
    void Clear() override;
    void Exchange(Integer index1, Integer index2) override;
    void Move(Integer curIndex, Integer newIndex) override;
    Integer IndexOf(const AnsiString& s) const override;

    // Binary search of a sorted list; index is where s is or would be inserted.
    virtual bool Find(const AnsiString& s, Integer& index) const;
    virtual void Sort();
    virtual void CustomSort(TStringListSortCompare compare);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates duplicates) { m_duplicates = duplicates; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool caseSensitive);
    Integer Capacity() const override { return static_cast<Integer>(m_items.capacity()); }
    void SetCapacity(Integer capacity) override;

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    AnsiString Get(Integer index) const override;
    void Put(Integer index, const AnsiString& s) override;
    TObject* GetObject(Integer index) const override;
    void PutObject(Integer index, TObject* object) override;
    void PutNameValue(Integer index, const AnsiString& line) override;
    void SetUpdateState(bool updating) override;
    Integer CompareStrings(const AnsiString& s1, const AnsiString& s2) const override;
    virtual void Changed();
    virtual void Changing();
    virtual void InsertItem(Integer index, const AnsiString& s, TObject* object);

private:
    struct Item {
        AnsiString String;
        TObject* Object = nullptr;
    };

    static Integer CompareItems(TStringList* list, Integer index1, Integer index2);
    void CheckIndex(Integer index) const;
    void QuickSort(Integer left, Integer right, TStringListSortCompare compare);
    void ResortBy(TStringListSortCompare compare);

    std::vector<Item> m_items;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = dupIgnore;
};

// ---- Lists ------------------------------------------------------------------------------------------------------

enum TListNotification { lnAdded, lnExtracted, lnDeleted };
using TListSortCompare = Integer (*)(void* item1, void* item2);

// A list of pointers; raises EListError on a bad index. Growing Count pads with nulls.
class TList : public TObject {
    DECLARE_CLASS(TList, TObject)
public:
    TList() = default;
    ~TList() override;

    Integer Count() const { return static_cast<Integer>(m_items.size()); }
    void SetCount(Integer count);
    Integer Capacity() const { return static_cast<Integer>(m_items.capacity()); }
    void SetCapacity(Integer capacity);
    void* Items(Integer index) const;
    void SetItems(Integer index, void* item);
    void* operator[](Integer index) const { return Items(index); }

    Integer Add(void* item);
    void Insert(Integer index, void* item);
    void Delete(Integer index);
    // Removes the first occurrence and answers its former index, -1 when absent.
    Integer Remove(void* item);
    // Takes the item out without the deletion notice (an owning list does not free it).
    void* Extract(void* item);
    void Clear();
    void Exchange(Integer index1, Integer index2);
    void Move(Integer curIndex, Integer newIndex);
    Integer IndexOf(const void* item) const;
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }
    // Drops the null items.
    void Pack();
    void Sort(TListSortCompare compare);
    void Assign(const TList* source);

protected:
    virtual void Notify(void* item, TListNotification action);
    [[noreturn]] static void Error(const char* messageFormat, Integer data);

private:
    void CheckIndex(Integer index) const;
    void QuickSort(Integer left, Integer right, TListSortCompare compare);

    std::vector<void*> m_items;
};

class TCollection;

// An item of a collection; it belongs to its collection, which frees it.
class TCollectionItem : public TPersistent {
    DECLARE_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;

    TCollection* Collection() const { return m_collection; }
    void SetCollection(TCollection* collection);
    Integer ID() const { return m_id; }
    Integer Index() const;
    virtual void SetIndex(Integer index);
    virtual AnsiString DisplayName() const;
    virtual void SetDisplayName(const AnsiString&) { Changed(false); }
    AnsiString GetNamePath() const override;

protected:
    // Tells the collection that this item (or, with allItems, every item) changed.
    void Changed(bool allItems);
    TPersistent* GetOwner() const override;

private:
    friend class TCollection;
    TCollection* m_collection = nullptr;
    Integer m_id = 0;
};

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// An owning list of items of one class (ItemClass), assignable and streamed as a whole.
class TCollection : public TPersistent {
    DECLARE_CLASS(TCollection, TPersistent)
public:
    explicit TCollection(TClass itemClass);
    ~TCollection() override;

    TClass ItemClass() const { return m_itemClass; }
    Integer Count() const { return static_cast<Integer>(m_items.size()); }
    TCollectionItem* Items(Integer index) const;
    // Copies source into the item at index.
    void SetItems(Integer index, const TCollectionItem* source);
    TCollectionItem* operator[](Integer index) const { return Items(index); }

    TCollectionItem* Add();
    TCollectionItem* Insert(Integer index);
    void Delete(Integer index);
    void Clear();
    TCollectionItem* FindItemID(Integer id) const;
    // Copies the items of another collection, each through Assign.
    void Assign(const TPersistent* source) override;
    virtual void BeginUpdate();
    virtual void EndUpdate();
    AnsiString GetNamePath() const override;
    TPersistent* Owner() const { return GetOwner(); }

protected:
    // Called with the changed item, or null when all changed; not during BeginUpdate/EndUpdate.
    virtual void Update(TCollectionItem*) {}
    virtual void Notify(TCollectionItem*, TCollectionNotification) {}
    virtual void SetItemName(TCollectionItem*) {}
    void Changed();
    Integer UpdateCount() const { return m_updateCount; }

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    void Changed(TCollectionItem* item);

    TClass m_itemClass;
    std::vector<TCollectionItem*> m_items;
    Integer m_updateCount = 0;
    Integer m_nextId = 0;
};

// A collection that names an owner (a component or another persistent object) for its name path.
class TOwnedCollection : public TCollection {
    DECLARE_CLASS(TOwnedCollection, TCollection)
public:
    TOwnedCollection(TPersistent* owner, TClass itemClass) : TCollection(itemClass), m_owner(owner) {}

protected:
    TPersistent* GetOwner() const override { return m_owner; }

private:
    TPersistent* m_owner;
};

// ---- Components -------------------------------------------------------------------------------------------------

PUBLISHED_ENUM(TOperation, opInsert, opRemove);
PUBLISHED_ENUM(TComponentStateItem, csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor,
               csUpdating, csFixups, csFreeNotification, csInline, csDesignInstance);
PUBLISHED_SET(TComponentState, TComponentStateItem);

using TGetChildProc = std::function<void(TComponent* child)>;

// A named object that owns other components and frees them with itself (the last created first).
// References between components that do not own each other are kept safe by free notification: a
// component that holds another asks it for FreeNotification and forgets it in Notification(x, opRemove).
class TComponent : public TPersistent {
    DECLARE_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    void BeforeDestruction() override;

    TComponent* Owner() const { return m_owner; }
    const AnsiString& Name() const { return m_name; }
    // Raises EComponentError for a name that is no identifier or that another component of the owner has.
    virtual void SetName(const AnsiString& name);
    Integer Tag = 0;

    Integer ComponentCount() const { return static_cast<Integer>(m_components.size()); }
    TComponent* Components(Integer index) const;
    Integer ComponentIndex() const;
    void SetComponentIndex(Integer index);
    // The owned component of that name, ignoring case; nullptr when none (or for an empty name).
    TComponent* FindComponent(std::string_view name) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void DestroyComponents();
    // Marks this component and those it owns as being destroyed.
    void Destroying();

    // Both components hear of the other's destruction through Notification(x, opRemove).
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    TComponentState ComponentState() const { return m_state; }
    void SetDesigning(bool designing, bool setChildren = true);
    // Streaming brackets: Loading marks the component as being read; Loaded runs after all its properties were.
    void Loading() { m_state.Include(csLoading); }
    virtual void Loaded();

    AnsiString GetNamePath() const override;
    virtual bool HasParent() const { return false; }
    virtual TComponent* GetParentComponent() const { return nullptr; }
    // The components written as this one's children in a component stream.
    virtual void GetChildren(const TGetChildProc& proc, TComponent* root);
    virtual TComponent* GetChildOwner() { return nullptr; }
    virtual TComponent* GetChildParent() { return this; }
    virtual void ReadState(TReader* reader);
    virtual void WriteState(TWriter* writer);
    // Position on a designer's surface, streamed as Left and Top.
    Integer DesignInfo = 0;

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName);
    virtual void ValidateContainer(TComponent* component);
    virtual void ValidateInsert(TComponent*) {}
    virtual void ChangeName(const AnsiString& newName) { m_name = newName; }
    TPersistent* GetOwner() const override { return m_owner; }
    void DefineProperties(TFiler* filer) override;
    void SetState(TComponentStateItem item, bool on);
    // Points link at value, moving this component's free notification from the old target to the new one.
    template <class T>
    void ReplaceLink(T*& link, T* value)
    {
        if (link)
            link->RemoveFreeNotification(this);
        link = value;
        if (value)
            value->FreeNotification(this);
    }

private:
    friend class TReader;
    friend class TWriter;
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void RemoveNotification(TComponent* component);

    TComponent* m_owner = nullptr;
    AnsiString m_name;
    std::vector<TComponent*> m_components;
    std::vector<TComponent*> m_freeNotifies;
    TComponentState m_state;
};

// Shows an exception a handler let through (set by the forms unit to the application's handler). Called
// inside the catch block, so the handler may rethrow to learn what was raised.
extern TNotifyEvent ApplicationHandleException;

// A non-visual container for datasets and other components; OnCreate fires once the whole data module exists
// and OnDestroy while it still does.
class TDataModule : public TComponent {
    DECLARE_CLASS(TDataModule, TComponent)
public:
    explicit TDataModule(TComponent* owner);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

protected:
    virtual void DoCreate();
    virtual void DoDestroy();
};

// Lets the forms unit keep its list of data modules (the screen's DataModules).
extern TEvent<void(TDataModule*)> AddDataModule;
extern TEvent<void(TDataModule*)> RemoveDataModule;

// ---- Class registry ----------------------------------------------------------------------------------------------

// Registers the class (and its ancestors up to TPersistent) by name for streams and look-ups by name;
// another class of the same name raises EFilerError.
void RegisterClass(TClass cls);
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
void UnRegisterClasses(std::initializer_list<TClass> classes);
// The registered class of that name (ignoring case): FindClass raises EClassNotFound, GetClass answers nullptr.
TClass FindClass(std::string_view name);
TClass GetClass(std::string_view name);

// ---- Streams ----------------------------------------------------------------------------------------------------

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// File modes of TFileStream: an access mode or'ed with a sharing mode, or fmCreate.
constexpr Word fmCreate = 0xFFFF;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

// A sequence of bytes with a position.
class TStream : public TObject {
    DECLARE_CLASS(TStream, TObject)
public:
    // Read and Write move up to count bytes and answer how many moved.
    virtual Integer Read(void* buffer, Integer count) = 0;
    virtual Integer Write(const void* buffer, Integer count) = 0;
    virtual Int64 Seek(Int64 offset, TSeekOrigin origin) = 0;

    // All count bytes or EReadError / EWriteError.
    void ReadBuffer(void* buffer, Integer count);
    void WriteBuffer(const void* buffer, Integer count);
    // Copies count bytes from source's position; count 0 copies the whole source from its start.
    Int64 CopyFrom(TStream* source, Int64 count);

    Int64 Position() { return Seek(0, soCurrent); }
    void SetPosition(Int64 position) { Seek(position, soBeginning); }
    virtual Int64 Size();
    virtual void SetSize(Int64 size);
};

// A stream held in memory.
class TMemoryStream : public TStream {
    DECLARE_CLASS(TMemoryStream, TStream)
public:
    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return static_cast<Int64>(m_data.size()); }
    void SetSize(Int64 size) override;

    Byte* Memory() { return m_data.data(); }
    const Byte* Memory() const { return m_data.data(); }
    void Clear();
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream) const;
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;
    // The bytes as a string (for tests and byte-array values).
    AnsiString Bytes() const { return AnsiString(m_data.begin(), m_data.end()); }

private:
    std::vector<Byte> m_data;
    Int64 m_position = 0;
};

// A stream over a string of bytes.
class TStringStream : public TStream {
    DECLARE_CLASS(TStringStream, TStream)
public:
    explicit TStringStream(AnsiString data = {}) : m_data(std::move(data)) {}

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    Int64 Size() override { return static_cast<Int64>(m_data.size()); }
    void SetSize(Int64 size) override;

    const AnsiString& DataString() const { return m_data; }
    // Up to count bytes from the position.
    AnsiString ReadString(Integer count);
    void WriteString(const AnsiString& s) { Write(s.data(), static_cast<Integer>(s.size())); }

private:
    AnsiString m_data;
    Int64 m_position = 0;
};

// A stream over a file; Windows-style names are mapped to this machine's files.
class TFileStream : public TStream {
    DECLARE_CLASS(TFileStream, TStream)
public:
    // fmCreate creates or empties the file (EFCreateError); other modes open it (EFOpenError).
    TFileStream(const AnsiString& fileName, Word mode);
    ~TFileStream() override;

    Integer Read(void* buffer, Integer count) override;
    Integer Write(const void* buffer, Integer count) override;
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    void SetSize(Int64 size) override;
    const AnsiString& FileName() const { return m_fileName; }

private:
    AnsiString m_fileName;
    int m_handle = -1;
};

// ---- Component streams ---------------------------------------------------------------------------------------------

// Type codes of the values in a component stream.
enum TValueType : Byte {
    vaNull, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue, vaBinary, vaSet,
    vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64, vaUTF8String
};

using TReaderProc = std::function<void(TReader* reader)>;
using TWriterProc = std::function<void(TWriter* writer)>;
using TStreamProc = std::function<void(TStream* stream)>;

// The common part of readers and writers: the stream, the root component, and the extra properties a class
// declares in DefineProperties.
class TFiler : public TObject {
    DECLARE_CLASS(TFiler, TObject)
public:
    explicit TFiler(TStream* stream) : m_stream(stream) {}

    // A property stored through readData/writeData; it is written only when hasData is true.
    virtual void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                                bool hasData) = 0;
    // A property stored as one binary value; the procedures see its bytes as a stream.
    virtual void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData,
                                      const TStreamProc& writeData, bool hasData) = 0;

    TStream* Stream() const { return m_stream; }
    TComponent* Root() const { return m_root; }
    void SetRoot(TComponent* root) { m_root = root; }
    // The root whose methods and components the stream's names refer to.
    TComponent* LookupRoot() const { return m_lookupRoot; }
    TPersistent* Ancestor() const { return m_ancestor; }

protected:
    TStream* m_stream;
    TComponent* m_root = nullptr;
    TComponent* m_lookupRoot = nullptr;
    TPersistent* m_ancestor = nullptr;
};

// Reads values, properties and components from a component stream. A damaged stream raises EReadError.
class TReader : public TFiler {
    DECLARE_CLASS(TReader, TFiler)
public:
    explicit TReader(TStream* stream) : TFiler(stream) {}

    TValueType NextValue();
    TValueType ReadValue();
    bool EndOfList();
    void ReadListBegin();
    void ReadListEnd();
    // Any of the three integer forms.
    Integer ReadInteger();
    Int64 ReadInt64();
    // True for the value vaTrue; any other boolean-less value reads as false, as the class library does.
    bool ReadBoolean();
    AnsiString ReadString();
    WideString ReadWideString();
    char ReadChar();
    Extended ReadFloat();
    Single ReadSingle();
    Currency ReadCurrency();
    TDateTime ReadDate();
    AnsiString ReadIdent();
    Variant ReadVariant();
    // A raw short string: a length byte and the bytes, no type code.
    AnsiString ReadStr();
    void Read(void* buffer, Integer count);
    void SkipValue();
    void ReadSignature();

    // One property (name and value) of instance; a dotted name descends into object properties.
    void ReadProperty(TPersistent* instance);
    // Properties up to the end of the list, and the end of the list.
    void ReadProperties(TPersistent* instance);
    // A whole component stream: signature, root and children. Children already owned by the root (built in
    // code) are read into; others are created from the class registry. Loaded runs on every component read,
    // after the whole stream was.
    TComponent* ReadRootComponent(TComponent* root);
    TComponent* ReadComponent(TComponent* component);
    void ReadData(TComponent* instance);
    void ReadCollection(TCollection* collection);
    // Properties of an existing component up to the end of the list, inside the loading bracket (csLoading
    // and csReading while reading, Loaded afterwards); handlers and references resolve against its owner.
    void ReadLoadedProperties(TComponent* component);

    void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

    TComponent* Owner = nullptr;
    TComponent* Parent = nullptr;
    // Asked about a property the stream names but the class lacks; Handled skips it instead of raising.
    TEvent<void(TReader*, const AnsiString&, bool&)> OnError;

private:
    [[noreturn]] void PropValueError();
    [[noreturn]] void PropertyError(const AnsiString& name);
    void ReadPropValue(TPersistent* instance, PPropInfo info);
    Int64 ReadSet(PTypeInfo setType);
    void FixupReferences();

    struct Fixup {
        TPersistent* Instance;
        PPropInfo Info;
        AnsiString Name;
    };
    AnsiString m_propName;
    std::vector<TComponent*> m_loaded;
    std::vector<Fixup> m_fixups;
};

// Writes values, properties and components in the component stream format: integers in their smallest form,
// strings short (up to 255 bytes) or long.
class TWriter : public TFiler {
    DECLARE_CLASS(TWriter, TFiler)
public:
    explicit TWriter(TStream* stream) : TFiler(stream) {}

    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    void WriteInteger(Int64 value);
    void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }
    void WriteString(const AnsiString& value);
    void WriteWideString(const WideString& value);
    void WriteChar(char value) { WriteString(AnsiString(1, value)); }
    void WriteFloat(Extended value);
    void WriteSingle(Single value);
    void WriteCurrency(Currency value);
    void WriteDate(TDateTime value);
    // "False", "True", "nil" and "Null" become their own codes; anything else an identifier.
    void WriteIdent(const AnsiString& ident);
    void WriteVariant(const Variant& value);
    // A raw short string; a longer value is cut to its first 255 bytes.
    void WriteStr(const AnsiString& value);
    void Write(const void* buffer, Integer count);
    void WriteSignature();

    // The stored published properties that differ from their defaults, then the defined ones (no list end).
    void WriteProperties(TPersistent* instance);
    void WriteProperty(TPersistent* instance, PPropInfo info);
    void WriteCollection(TCollection* collection);
    void WriteComponent(TComponent* component);
    // Signature, the root with its properties, and its children.
    void WriteRootComponent(TComponent* root);
    void WriteData(TComponent* instance);

    void DefineProperty(const AnsiString& name, const TReaderProc& readData, const TWriterProc& writeData,
                        bool hasData) override;
    void DefineBinaryProperty(const AnsiString& name, const TStreamProc& readData, const TStreamProc& writeData,
                              bool hasData) override;

private:
    void WritePropName(const AnsiString& name) { WriteStr(m_propPath + name); }
    AnsiString ComponentReference(const TComponent* component) const;

    AnsiString m_propPath;
};

// Reads properties of an existing component from bytes holding (name, value) pairs and an end of list, inside
// the loading bracket: csLoading and csReading while reading, Loaded afterwards.
void ReadComponentProperties(TComponent* component, std::string_view bytes);
// The reverse: the component's properties and an end of list.
AnsiString WriteComponentProperties(TComponent* component);
// Whole component streams through a stream's position.
void WriteComponentToStream(TStream* stream, TComponent* root);
TComponent* ReadComponentFromStream(TStream* stream, TComponent* root);
