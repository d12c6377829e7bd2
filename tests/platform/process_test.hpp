#pragma once

#include <gtest/gtest.h>

#include "children/child_support.hpp"
#include "platform/process.hpp"

// The process layer's tests: in a scratch working directory holding the
// children, the thread's interrupt status clear.
class ProcessTest : public testing::Test {
 protected:
  void SetUp() override { platform::setInterrupted(false); }
  children::ScratchDirectory scratch;
};
