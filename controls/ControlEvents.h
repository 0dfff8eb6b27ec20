// Event types that several controls publish. A published event type is named once per signature.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

// An event about one line, column or item of the control, given by its index.
using TIndexEvent = TEvent<void(TObject* sender, Integer index)>;
PUBLISHED_EVENT(TIndexEvent);
