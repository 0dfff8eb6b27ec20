#include "platform/data/wwDatSrc.h"

PUBLISHED(TwwDataSource, TDataSource)
{
}
