// Set-up shared by the HTTP tests: the runtime fixture (console lines kept, developer popups
// recorded), reset socket and client controls, and a check that every socket was closed.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/core_popup.h"
#include "core/core_state.h"
#include "fs/fs_http.h"
#include "fs/fs_test.h"
#include "sys/net/net_testctl.h"
#include "tests/core/log_fixture.h"
#include "tests/http/http_server.h"

class HttpTest : public logtest::Runtime {
   protected:
    void SetUp() override {
        logtest::Runtime::SetUp();
        OpenLog(false);
        BindDeveloperProgram();
        NetTest_Reset();
        HttpTest_Reset();
    }

    void TearDown() override {
        EXPECT_EQ(NetTest_SocketsOpened(), NetTest_SocketsClosed());
        std::atomic_ref<uint8_t>(zn_core.quit).store(0);  // no engine call clears it
        logtest::Runtime::TearDown();
        // The lists' storage goes with the process statics; free what our lines and popups
        // put there, so the leak check sees nothing of ours.
        CoreTest_ResetPopups();
        ZNI_FreeThreadRecord(ZNI_GetThreadRecord());
    }

    // Forgets the kept lines and the popups raised so far.
    void ResetCaptures() {
        CoreTest_ResetPopups();
        CoreTest_ResetConsole();
        OpenLog(false);
    }

    // Every kept console line, joined.
    std::string LogText() const {
        std::string text;
        for (const std::string& line : logtest::Lines()) text += line + "\n";
        return text;
    }

    // Texts of the developer popups raised, in order.
    std::vector<std::string> Popups() const {
        std::vector<std::string> texts;
        for (int i = 0; i < zn_popup_shown.count; ++i) texts.push_back(zn_popup_shown.data[i]);
        return texts;
    }
};
