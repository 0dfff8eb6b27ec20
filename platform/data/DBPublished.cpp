// The published properties and events of the database unit's classes, so screen customisation, language
// packages and the event save/restore helpers reach them by name.
#include "platform/data/DB.h"

PUBLISHED(TField, TComponent)
{
    property("Alignment", &TField::Alignment, &TField::SetAlignment);
    property("ConstraintErrorMessage", &TField::ConstraintErrorMessage);
    property("CustomConstraint", &TField::CustomConstraint);
    property("DefaultExpression", &TField::DefaultExpression);
    property("DisplayLabel", &TField::DisplayLabel, &TField::SetDisplayLabel);
    property("DisplayWidth", &TField::DisplayWidth, &TField::SetDisplayWidth);
    property("EditMask", &TField::EditMask, &TField::SetEditMask);
    property("FieldKind", &TField::FieldKind, &TField::SetFieldKind);
    property("FieldName", &TField::FieldName, &TField::SetFieldName);
    property("ImportedConstraint", &TField::ImportedConstraint);
    property("Index", &TField::Index, &TField::SetIndex);
    property("KeyFields", &TField::KeyFields);
    property("LookupDataSet", &TField::LookupDataSet);
    property("LookupKeyFields", &TField::LookupKeyFields);
    property("LookupResultField", &TField::LookupResultField);
    property("Origin", &TField::Origin);
    property("ProviderFlags", &TField::ProviderFlags);
    property("ReadOnly", &TField::ReadOnly, &TField::SetReadOnly).Default(false);
    property("Required", &TField::Required, &TField::SetRequired).Default(false);
    property("Visible", &TField::Visible, &TField::SetVisible).Default(true);
    property("OnChange", &TField::OnChange);
    property("OnGetText", &TField::OnGetText);
    property("OnSetText", &TField::OnSetText);
    property("OnValidate", &TField::OnValidate);
}

PUBLISHED(TStringField, TField)
{
    property("FixedChar", &TStringField::FixedChar, &TStringField::SetFixedChar).Default(false);
    property("Size", &TStringField::Size, &TStringField::SetSize);
    property("Transliterate", &TStringField::Transliterate);
}

PUBLISHED(TWideStringField, TStringField)
{
}

PUBLISHED(TNumericField, TField)
{
    property("DisplayFormat", &TNumericField::DisplayFormat, &TNumericField::SetDisplayFormat);
    property("EditFormat", &TNumericField::EditFormat, &TNumericField::SetEditFormat);
}

PUBLISHED(TIntegerField, TNumericField)
{
    property("MaxValue", &TIntegerField::MaxValue);
    property("MinValue", &TIntegerField::MinValue);
}

PUBLISHED(TSmallintField, TIntegerField)
{
}

PUBLISHED(TWordField, TIntegerField)
{
}

PUBLISHED(TAutoIncField, TIntegerField)
{
}

PUBLISHED(TLargeintField, TIntegerField)
{
}

PUBLISHED(TFloatField, TNumericField)
{
    property("Currency", &TFloatField::Currency).Default(false);
    property("MaxValue", &TFloatField::MaxValue);
    property("MinValue", &TFloatField::MinValue);
    property("Precision", &TFloatField::Precision);
}

PUBLISHED(TCurrencyField, TFloatField)
{
}

PUBLISHED(TBCDField, TNumericField)
{
    property("Currency", &TBCDField::Currency).Default(false);
    property("Precision", &TBCDField::Precision);
    property("Size", &TBCDField::Size, &TBCDField::SetSize);
}

PUBLISHED(TBooleanField, TField)
{
    property("DisplayValues", &TBooleanField::DisplayValues, &TBooleanField::SetDisplayValues);
}

PUBLISHED(TDateTimeField, TField)
{
    property("DisplayFormat", &TDateTimeField::DisplayFormat, &TDateTimeField::SetDisplayFormat);
}

PUBLISHED(TDateField, TDateTimeField)
{
}

PUBLISHED(TTimeField, TDateTimeField)
{
}

PUBLISHED(TBinaryField, TField)
{
    property("Size", &TBinaryField::Size, &TBinaryField::SetSize);
}

PUBLISHED(TBytesField, TBinaryField)
{
}

PUBLISHED(TVarBytesField, TBinaryField)
{
}

PUBLISHED(TBlobField, TField)
{
    property("Size", &TBlobField::Size, &TBlobField::SetSize);
}

PUBLISHED(TMemoField, TBlobField)
{
    property("Transliterate", &TMemoField::Transliterate);
}

PUBLISHED(TGraphicField, TBlobField)
{
}

PUBLISHED(TVariantField, TField)
{
}

PUBLISHED(TObjectField, TField)
{
}

PUBLISHED(TADTField, TObjectField)
{
}

PUBLISHED(TArrayField, TObjectField)
{
}

PUBLISHED(TDataSetField, TObjectField)
{
    property("IncludeObjectField", &TDataSetField::IncludeObjectField);
}

PUBLISHED(TReferenceField, TDataSetField)
{
    property("ReferenceTableName", &TReferenceField::ReferenceTableName);
}

PUBLISHED(TAggregateField, TField)
{
    property("Active", &TAggregateField::Active);
    property("Expression", &TAggregateField::Expression);
    property("GroupingLevel", &TAggregateField::GroupingLevel);
    property("IndexName", &TAggregateField::IndexName);
}

PUBLISHED(TDataSet, TComponent)
{
    property("Active", &TDataSet::Active, &TDataSet::SetActive).Default(false);
    property("AutoCalcFields", &TDataSet::AutoCalcFields).Default(true);
    property("DataSetField", &TDataSet::DataSetField, &TDataSet::SetDataSetField);
    property("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
    property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered).Default(false);
    property("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions);
    property("ObjectView", &TDataSet::ObjectView);
    property("BeforeOpen", &TDataSet::BeforeOpen);
    property("AfterOpen", &TDataSet::AfterOpen);
    property("BeforeClose", &TDataSet::BeforeClose);
    property("AfterClose", &TDataSet::AfterClose);
    property("BeforeInsert", &TDataSet::BeforeInsert);
    property("AfterInsert", &TDataSet::AfterInsert);
    property("BeforeEdit", &TDataSet::BeforeEdit);
    property("AfterEdit", &TDataSet::AfterEdit);
    property("BeforePost", &TDataSet::BeforePost);
    property("AfterPost", &TDataSet::AfterPost);
    property("BeforeCancel", &TDataSet::BeforeCancel);
    property("AfterCancel", &TDataSet::AfterCancel);
    property("BeforeDelete", &TDataSet::BeforeDelete);
    property("AfterDelete", &TDataSet::AfterDelete);
    property("BeforeScroll", &TDataSet::BeforeScroll);
    property("AfterScroll", &TDataSet::AfterScroll);
    property("BeforeRefresh", &TDataSet::BeforeRefresh);
    property("AfterRefresh", &TDataSet::AfterRefresh);
    property("OnCalcFields", &TDataSet::OnCalcFields);
    property("OnDeleteError", &TDataSet::OnDeleteError);
    property("OnEditError", &TDataSet::OnEditError);
    property("OnFilterRecord", &TDataSet::OnFilterRecord);
    property("OnNewRecord", &TDataSet::OnNewRecord);
    property("OnPostError", &TDataSet::OnPostError);
}

PUBLISHED(TDataSource, TComponent)
{
    property("AutoEdit", &TDataSource::AutoEdit).Default(true);
    property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
    property("OnDataChange", &TDataSource::OnDataChange);
    property("OnStateChange", &TDataSource::OnStateChange);
    property("OnUpdateData", &TDataSource::OnUpdateData);
}
