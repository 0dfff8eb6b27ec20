// The class library's database field classes, registered by name so that form resources and streams can name
// them (TStringField, TFloatField, TDataSetField, ...). The module registers them while it is loaded.
#pragma once

void RegisterFieldClasses();
void UnregisterFieldClasses();
