// The first step of the tests that run the dispatcher and the real link against the simulated
// client in a process of its own: the link starts and the client's user signs in.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/message_loop.h"
#include "skype/dispatcher/skype_msg_hndl.h"
#include "skype/link/skype_client_info.h"
#include "skype/link/skype_vocabulary.h"
#include "skype/link/stl_transport.h"
#include "skype/link/user_collection.h"

namespace qav::test {

// Starts the dispatcher's thread and a link on `guiLoop`, then serves (with `serveUntil`, the
// test's bounded wait) until the client's user (`user`) is the current user, online, with the
// client's sound devices known. A failure names the step that failed.
inline testing::AssertionResult StartLinkUntilSignedIn(
    CSkypeMsgHndl& dispatcher, MessageLoop& guiLoop, const std::function<bool(const std::function<bool()>&)>& serveUntil,
    const std::u16string& user = u"owner.one") {
  if (!dispatcher.CreateThread()) return testing::AssertionFailure() << "the dispatcher thread does not start";
  if (dispatcher.StartSTL(std::make_unique<CSTL>(guiLoop)) != 1) {
    return testing::AssertionFailure() << "the link does not start";
  }
  if (!serveUntil([&] {
        return g_CurrentUser.GetHandle() == user && g_CurrentUser.GetUserStatus() == SkypeOnlineStatus::ONLINE &&
               GetSkypeAudioOutDevice() == u"Simulated Speakers";
      })) {
    return testing::AssertionFailure() << "the client's user never signed in";
  }
  return testing::AssertionSuccess();
}

}  // namespace qav::test
