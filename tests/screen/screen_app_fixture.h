// An application-file test that also leaves the text mode as it found it,
// so that painting and panel tests start from the same screen (the
// engine's records, the screen's among them, are reset by resetEngine
// around every application-file test).
#pragma once

#include "compiler/app_fixture.h"
#include "platform/screen.h"

class ScreenAppTest : public apptest::AppFileTest {
 protected:
  void TearDown() override {
    screenSetMode(25);
    AppFileTest::TearDown();
  }
};
