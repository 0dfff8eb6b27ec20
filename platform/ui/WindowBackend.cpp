#include "platform/ui/WindowBackend.h"

namespace {

std::unique_ptr<TWindowBackend>& Installed()
{
    static std::unique_ptr<TWindowBackend> backend = std::make_unique<TWindowBackend>();
    return backend;
}

} // namespace

TWindowBackend& WindowBackend()
{
    return *Installed();
}

void SetWindowBackend(std::unique_ptr<TWindowBackend> backend)
{
    Installed() = backend ? std::move(backend) : std::make_unique<TWindowBackend>();
}
