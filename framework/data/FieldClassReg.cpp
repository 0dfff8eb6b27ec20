/*
 * Gives the class library a fixed list of database field classes for as long as the module is
 * loaded. One constant object drives it: its constructor runs the registering loop and its
 * destructor the removing loop. Both loops read the same array, so what was registered is what
 * gets removed.
 */
#include "framework/data/FieldClassReg.h"

#include "platform/data/DB.h"

#include <array>

namespace {

const std::array<TClass, 26>& FieldClasses()
{
    // Built on first use, at the latest inside the constructor of registration, so the list is
    // complete before that constructor ends and outlives the destructor that reads it again.
    static const std::array<TClass, 26> classes = {
        TADTField::StaticClass(),       TAggregateField::StaticClass(), TArrayField::StaticClass(),
        TAutoIncField::StaticClass(),   TBCDField::StaticClass(),       TBinaryField::StaticClass(),
        TBlobField::StaticClass(),      TBooleanField::StaticClass(),   TBytesField::StaticClass(),
        TCurrencyField::StaticClass(),  TDateField::StaticClass(),      TDataSetField::StaticClass(),
        TDateTimeField::StaticClass(),  TFloatField::StaticClass(),     TGraphicField::StaticClass(),
        TIntegerField::StaticClass(),   TLargeintField::StaticClass(),  TMemoField::StaticClass(),
        TNumericField::StaticClass(),   TObjectField::StaticClass(),    TReferenceField::StaticClass(),
        TSmallintField::StaticClass(),  TStringField::StaticClass(),    TTimeField::StaticClass(),
        TVarBytesField::StaticClass(),  TWordField::StaticClass(),
    };
    return classes;
}

// Registered from the module's load to its unload.
struct TFieldClassesRegistration {
    TFieldClassesRegistration() { RegisterFieldClasses(); }
    ~TFieldClassesRegistration() { UnregisterFieldClasses(); }
};
const TFieldClassesRegistration registration;

} // namespace

void RegisterFieldClasses()
{
    for (TClass cls : FieldClasses())
        RegisterClass(cls);
}

void UnregisterFieldClasses()
{
    for (TClass cls : FieldClasses())
        UnRegisterClass(cls);
}
