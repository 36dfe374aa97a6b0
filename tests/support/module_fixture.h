// A test suite that drives the built module as a host does: loaded once with
// dlopen and kept loaded, each test ending with the editor and the reader
// slots empty for the next.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/module_api.h"

namespace zel::test {

inline void* gLoadedModule = nullptr;
inline ModuleApi gModuleApi;

class ModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (gLoadedModule != nullptr)
            return;
        std::string error;
        gLoadedModule = loadModule(ZEL_LIBRARY_PATH, gModuleApi, error);
        ASSERT_NE(gLoadedModule, nullptr) << error;
    }
    void SetUp() override { ASSERT_NE(gLoadedModule, nullptr); }
    void TearDown() override {
        if (gLoadedModule != nullptr) {
            gModuleApi.closeMp4MetadataEditor();
            gModuleApi.closeMp4ChapterGetter();
        }
    }
};

}  // namespace zel::test
