// A game folder for native extension tests: a fresh temporary folder holding the test library (as
// "test_extension.so" and under the variant name "libvariant.so"), with the runner's extension services
// installed and the folder as the game's own (the game file's folder). Tear-down frees every defined
// function and the folder, and puts the game file back.
#pragma once

#include "io/io_install.h"
#include "platform/files/platform_files.h"
#include "runtime/state/runner_settings.h"
#include "script/extensions/dll_function.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ExtensionFolder {
  public:
    ExtensionFolder() {
        static int serial = 0;
        m_folder = PlatformFiles_GetTempFolder() + "/hc_extension_" + std::to_string(::getpid()) + "_" +
                   std::to_string(serial++) + "/";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        Copy("test_extension.so");
        Copy("libvariant.so");
        Io_Install();
        m_gameFile = m_folder + "data.win";
        m_savedGameFile = g_RunnerSettings.gameFilePath;
        g_RunnerSettings.gameFilePath = m_gameFile.data();
    }
    ~ExtensionFolder() {
        DLL_FreeAll();
        g_RunnerSettings.gameFilePath = m_savedGameFile;
        std::filesystem::remove_all(m_folder);
    }
    ExtensionFolder(const ExtensionFolder&) = delete;
    ExtensionFolder& operator=(const ExtensionFolder&) = delete;

    const std::string& Path() const { return m_folder; }

    // The test library under another name in the folder.
    void Copy(const std::string& name) const {
        std::filesystem::copy_file(TEST_EXTENSION_PATH, m_folder + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(m_folder + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::string m_folder;
    std::string m_gameFile;
    char* m_savedGameFile = nullptr;
};
