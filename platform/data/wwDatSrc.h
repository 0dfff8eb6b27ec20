// The grid library's data source: the class library's, under the name its grids and editors expect.
#pragma once

#include "platform/data/DB.h"

class TwwDataSource : public TDataSource {
    DECLARE_CLASS(TwwDataSource, TDataSource)
public:
    explicit TwwDataSource(TComponent* owner) : TDataSource(owner) {}
};
