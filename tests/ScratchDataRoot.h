// A temporary data root for one test: drive C: and the registry live under it, in code page 936. Every
// environment override is dropped, the code page put back and the folder removed when it goes.
#pragma once

#include "TempFolder.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/Windows.h"

class TScratchDataRoot {
public:
    explicit TScratchDataRoot(const std::string& prefix) : m_folder(prefix)
    {
        ResetEnvironment();
        SetACP(936);
        SetRegistryFolder("");
        SetDataRoot(m_folder.Path().string());
    }
    ~TScratchDataRoot()
    {
        ResetEnvironment();
        SetACP(936);
    }
    TScratchDataRoot(const TScratchDataRoot&) = delete;
    TScratchDataRoot& operator=(const TScratchDataRoot&) = delete;

    const std::filesystem::path& Path() const { return m_folder.Path(); }
    void Keep() { m_folder.Keep(); }

private:
    TTempFolder m_folder;
};
