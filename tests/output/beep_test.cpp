// The system beep on a machine whose only audio output may be none at all.

#include "platform/beep.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PlayBeeps, ReturnsWithOrWithoutAnAudioOutput) {
  PlayBeeps({{800, 30}, {600, 30}});
  PlayBeeps({{0, 100}, {800, 0}, {-1, -1}});
  PlayBeeps({});
}

}  // namespace
}  // namespace platform
