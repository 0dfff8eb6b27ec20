// The outside GB/BIG5 conversion library "Vklanguage.dll". Each export takes one narrow text and gives the
// converted narrow text back in Result, the byte strings being shared between the library and its caller.
#include "services/language/LanguageConversion.h"

#include <string>

#define VKLANGUAGE_EXPORT extern "C" __attribute__((visibility("default")))

VKLANGUAGE_EXPORT void GBtoBIG5(const std::string& S, std::string& Result)
{
    Result = ConvertGBTextToBIG5(S);
}

VKLANGUAGE_EXPORT void BIG5toGB(const std::string& S, std::string& Result)
{
    Result = ConvertBIG5TextToGB(S);
}
