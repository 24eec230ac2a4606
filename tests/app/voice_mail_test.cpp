// The voice-message notice mail: what the options make of it, and the e-mail thread sending it to
// a real SMTP server (aiosmtpd) and deleting the message afterwards on the GUI thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/pending_notices.h"
#include "app/send_smtp_thread.h"
#include "app/voice_mail_job.h"
#include "app/voice_mail_notice.h"
#include "app/worker_threads.h"
#include "audio/wave_utils.h"
#include "calls/message.h"
#include "calls/message_collection.h"
#include "calls/recording_file_names.h"
#include "calls/recording_files.h"
#include "calls/recordings.h"
#include "foundation/date_time.h"
#include "foundation/settings.h"
#include "platform/text.h"
#include "tests/app/voice_message_helpers.h"
#include "tests/support/call_model_fixture.h"
#include "tests/support/pump.h"
#include "tests/support/smtp_server.h"
#include "tests/support/stalling_smtp_server.h"

namespace {

using qav::test::SmtpServer;

constexpr char16_t kAttached[] = u"- Voice message attached in email\r\n";
constexpr char16_t kNotAttached[] = u"- No voice message attached in email\r\n";
constexpr char16_t kDeleted[] = u"* Original voice message was deleted from QAV\r\n";

class VoiceMailTest : public qav::test::CallModelFixture {
 protected:
  void SetUp() override {
    CallModelFixture::SetUp();
    SignIn(u"me");
  }

  // A finished voice message of `seconds` from the caller, its file written.
  CMessage* AddMessage(int32_t callId, std::u16string_view handle, std::u16string_view displayName, bool contact,
                       int32_t seconds) {
    CMessage* message = qav::test::AddVoiceMessageOf(AddCall(callId), handle, displayName, contact, seconds);
    if (seconds > 0) {
      EXPECT_TRUE(qav::test::WriteFileBytes(qav::U8(message->GetFilePath()), FileBytes(callId)));
    }
    return message;
  }

  static std::string FileBytes(int32_t callId) {
    std::string bytes = "RIFF";
    for (int i = 0; i < 50000; ++i) bytes += static_cast<char>((i * 7 + callId) & 0xFF);
    return bytes;
  }

  // Mail to the server with the recording attached and deleted afterwards, from a running e-mail
  // thread whose GUI side is this test's loop.
  CWorkerThreads& StartMailing(const SmtpServer& server) {
    g_SMTPServerAddress = u"127.0.0.1";
    g_SMTPServerPort = server.port();
    g_SMTPSSLEnabled = 0;
    g_YourEMailAddress = u"me@example.org";
    g_EMailLoginName = u"";
    g_EMailLoginPass = u"";
    g_EMailNotificationAllowed = 1;
    g_EMailAttachmentAllowed = 1;
    g_AutoDelMsgAfterEMailAllowed = 1;
    workers_ = std::make_unique<CWorkerThreads>(virtualLoop.loop(), [] { return qav::Hwnd{0}; },
                                                [](std::u16string) {});
    EXPECT_TRUE(workers_->StartMailThread());
    return *workers_;
  }

  // The program ends while the messages' mails hang on a server that never answers (the first
  // connected, the others queued behind it): their notices are kept for the next start.
  ::testing::AssertionResult EndWhileMailsHang(const std::vector<CMessage*>& messages) {
    qav::test::StallingSmtpServer hanging(qav::test::SmtpMisbehaviour::kSilent);
    SmtpServer unused;
    if (!hanging.started() || !unused.started()) return ::testing::AssertionFailure() << "no server";
    CWorkerThreads& workers = StartMailing(unused);
    g_SMTPServerPort = hanging.port();
    for (const CMessage* message : messages) {
      if (!workers.MailVoiceMessage(message->GetId())) return ::testing::AssertionFailure() << "not queued";
    }
    if (!hanging.WaitFor("connected", 10000)) return ::testing::AssertionFailure() << "no mail came";
    if (!workers.Stop(5000)) return ::testing::AssertionFailure() << "the mail thread did not end";
    workers_.reset();
    return ::testing::AssertionSuccess();
  }

  // The program starts again: a model loaded afresh, mail to the server, and the user signs in.
  CWorkerThreads& StartAgain(const SmtpServer& server, bool deleteAfterMailing = true) {
    ClearModel();
    CWorkerThreads& workers = StartMailing(server);
    g_AutoDelMsgAfterEMailAllowed = deleteAfterMailing ? 1 : 0;
    SignIn(u"me");
    return workers;
  }

  void TearDown() override {
    if (workers_) {
      EXPECT_TRUE(workers_->Stop(5000));
    }
    workers_.reset();
    CallModelFixture::TearDown();
  }

  std::unique_ptr<CWorkerThreads> workers_;

  bool MessageGone(const CMessage* message) { return !g_MessageCollection.Contains(message); }

  // The notices kept on disk for the user's next start.
  static size_t PendingRecords(std::u16string_view handle) {
    std::error_code error;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(qav::U8(PendingNoticeFolder(handle)), error)) {
      count += entry.path().extension() == ".notice" ? 1 : 0;
    }
    return count;
  }

  // The lines logged so far that hold the text.
  int Logged(std::u16string_view text) const {
    int count = 0;
    for (const auto& line : log.Lines()) count += line.message.find(text) != std::u16string::npos ? 1 : 0;
    return count;
  }

  // Where the user's messages are moved: the folder and all it holds, and the setting that names
  // it, as the options' move leaves them.
  void MoveMessagesFolderTo(const std::string& newRoot) {
    std::filesystem::create_directories(newRoot);
    std::filesystem::rename(qav::U8(GetMessagesRootFolder()) + "My Received Voice Messages",
                            newRoot + "/My Received Voice Messages");
    g_RcvdMsgsFolderPath = qav::U16(newRoot);
  }
};

TEST_F(VoiceMailTest, TheCallersOptionsDecideWhatIsSentAttachedAndDeleted) {
  struct Options {
    int notify, attach, del;
  };
  struct Case {
    const char* name;
    bool contact;
    bool useNonAuth;
    Options general;
    Options nonAuth;
    int32_t seconds;
    bool send, attach, del;
    std::u16string line;  // the attachment line of the body
  };
  const Case cases[] = {
      {"contact, all on", true, true, {1, 1, 1}, {0, 0, 0}, 12, true, true, true, kAttached},
      {"non-contact uses the ForNonAuth options", false, true, {1, 1, 1}, {1, 0, 0}, 12, true, false, false,
       kNotAttached},
      {"non-contact, ForNonAuth mailing off", false, true, {1, 1, 1}, {0, 1, 1}, 12, false, false, false, u""},
      {"non-contact without the switch uses the general options", false, false, {1, 1, 0}, {0, 0, 0}, 12, true,
       true, false, kAttached},
      {"notification off", true, false, {0, 1, 1}, {1, 1, 1}, 12, false, false, false, u""},
      {"delete without attachment keeps the message", true, false, {1, 0, 1}, {0, 0, 0}, 12, true, false, false,
       kNotAttached},
      {"a 0 s message is not attached, and deleted: it has no recording to lose", true, false, {1, 1, 1},
       {0, 0, 0}, 0, true, false, true, kNotAttached},
      {"a 0 s message without the attachment option is kept", true, false, {1, 0, 1}, {0, 0, 0}, 0, true, false,
       false, kNotAttached},
  };
  int32_t callId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_UseNonAuthorizedCallerSettings = c.useNonAuth ? 1 : 0;
    g_EMailNotificationAllowed = c.general.notify;
    g_EMailAttachmentAllowed = c.general.attach;
    g_AutoDelMsgAfterEMailAllowed = c.general.del;
    g_EMailNotificationAllowedForNonAuth = c.nonAuth.notify;
    g_EMailAttachmentAllowedForNonAuth = c.nonAuth.attach;
    g_AutoDelMsgAfterEMailAllowedForNonAuth = c.nonAuth.del;
    CMessage* message = AddMessage(++callId, u"zoe.m", u"Zo\u00eb", c.contact, c.seconds);
    const auto job = MakeVoiceMailJob(*message);
    ASSERT_TRUE(job.has_value());
    const CVoiceMailNotice notice = ComposeVoiceMailNotice(*job);
    EXPECT_EQ(notice.send, c.send);
    EXPECT_EQ(notice.attach, c.attach);
    EXPECT_EQ(notice.deleteAfterSending, c.del);
    if (!c.send) continue;
    EXPECT_NE(notice.body.find(c.line), std::u16string::npos);
    EXPECT_EQ(notice.body.find(kDeleted) != std::u16string::npos, c.del);
  }
}

TEST_F(VoiceMailTest, SubjectBodyAndRecipientFollowTheLanguageStringsAndTheUsersChoices) {
  g_YourEMailAddress = u"me@example.org";
  g_EMailNotificationAllowed = 1;
  g_EMailAttachmentAllowed = 1;
  CMessage* message = AddMessage(7, u"zoe.m", u"Zo\u00eb", true, 12);
  const int64_t time = message->GetCall()->GetStartTime();
  const std::u16string date = FormatDate(time), clock = FormatTime(time);
  CVoiceMailNotice notice = ComposeVoiceMailNotice(*MakeVoiceMailJob(*message));
  EXPECT_EQ(notice.to, u"me@example.org");
  EXPECT_EQ(notice.subject, u"QAV voice message from Zo\u00eb on " + date + u", " + clock);
  const std::u16string head = u"QAV received the following voice message: \r\n- From: " +
                              message->GetUserDisplayNameWithHandle() + u"\r\n- Date: " + date + u"\r\n- Time: " +
                              clock + u"\r\n- Duration: 12 sec\r\n" + kAttached;
  EXPECT_EQ(notice.body.substr(0, head.size()), head);
  EXPECT_NE(notice.body.find(u"\r\n______________________________________________\r\n- QAV - Answering Machine"),
            std::u16string::npos);

  g_EMailOtherTOAddressAllow = 1;
  g_EMailOtherTOAddressText = u"a@example.org; b@example.org";
  g_EMailUserOwnSubjectLineAllow = 1;
  g_EMailUserOwnSubjectLineText = u"New message";
  notice = ComposeVoiceMailNotice(*MakeVoiceMailJob(*message));
  EXPECT_EQ(notice.to, u"a@example.org; b@example.org");
  EXPECT_EQ(notice.subject, u"New message");
}

TEST_F(VoiceMailTest, TheMailArrivesWithTheRecordingAndTheMessageIsDeletedOnTheGuiThread) {
  SmtpServer server;
  ASSERT_TRUE(server.started());
  CWorkerThreads& workers = StartMailing(server);
  // The remote party chooses its display name: it must not reach the headers as lines.
  CMessage* message = AddMessage(7, u"zoe.m", u"Zo\u00eb\r\nBcc: eve@example.org", true, 12);
  const std::string path = qav::U8(message->GetFilePath());
  const std::u16string fileName = message->GetFileName();

  ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
  const auto mail = server.WaitForMail();
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->envelopeTo, std::vector<std::string>{"me@example.org"});
  EXPECT_EQ(mail->subject.find("QAV voice message from Zo\u00eb  Bcc: eve@example.org on "), 0u) << mail->subject;
  const std::string raw = qav::test::ReadFileBytes(mail->rawPath);
  EXPECT_EQ(raw.substr(0, raw.find("\r\n\r\n")).find("\nBcc:"), std::string::npos);
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_EQ(mail->attachments[0].fileName, qav::U8(fileName));
  EXPECT_TRUE(mail->attachments[0].bytes == FileBytes(7));
  EXPECT_NE(mail->body.find("* Original voice message was deleted from QAV"), std::string::npos);

  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return MessageGone(message); }));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(g_CallCollection.Get(7)->GetMessage(), nullptr);
  EXPECT_EQ(mainWindow.Posts().back(),
            (qav::test::RecordingMainWindow::Posted{UM_UPDATEDLG, kPageVoiceMessages, 0}));
  EXPECT_TRUE(log.Has(LOG_INFO, u"CSendSMTPThread[ Voice Message Notification EMail Sent ]"));
}

TEST_F(VoiceMailTest, AFailedMailKeepsTheMessageAndItsFile) {
  qav::test::SmtpServerOptions refusing;
  refusing.replyData = 554;
  SmtpServer server(refusing);
  ASSERT_TRUE(server.started());
  CWorkerThreads& workers = StartMailing(server);
  CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  const std::string path = qav::U8(message->GetFilePath());

  ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] {
    return log.Has(LOG_WARNING, u"CSendSMTPThread[ EMail Send Failed!! ]");
  }, 15000));
  EXPECT_TRUE(workers.Stop(5000));
  virtualLoop.loop().ProcessDue();  // a deletion request, had one come, is served now
  EXPECT_TRUE(g_MessageCollection.Contains(message));
  EXPECT_EQ(qav::test::ReadFileBytes(path), FileBytes(7));
  EXPECT_EQ(server.MailCount(), 0);
  // Refused, not cut by the program's end: another start would be refused again.
  EXPECT_EQ(PendingRecords(u"me"), 0u);
}

// The program ends while one notice's mail hangs on the server and another waits behind it: both
// go at the next start, once the user is known, each once; the start after that sends nothing.
// The messages, mailed with their recordings, are deleted then, as the mails say.
TEST_F(VoiceMailTest, NoticesCutByTheProgramsEndGoAtTheNextStartExactlyOnce) {
  ASSERT_TRUE(EndWhileMailsHang({AddMessage(7, u"zoe.m", u"Zoe", true, 12), AddMessage(8, u"ann", u"Ann", true, 9)}));
  EXPECT_EQ(PendingRecords(u"me"), 2u);
  const std::vector<std::u16string> files = {g_MessageCollection.GetMessages()[0]->GetFilePath(),
                                             g_MessageCollection.GetMessages()[1]->GetFilePath()};

  SmtpServer server;
  ASSERT_TRUE(server.started());
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the next start" : "the start after");
    StartAgain(server);
    if (start == 0) {
      const auto first = server.WaitForMail();
      const auto second = server.WaitForMail();
      ASSERT_TRUE(first && second);
      EXPECT_EQ(first->attachments.size() + second->attachments.size(), 2u);
      ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return g_MessageCollection.GetCount() == 0; }));
      for (const std::u16string& file : files) EXPECT_FALSE(std::filesystem::exists(qav::U8(file)));
    }
    EXPECT_TRUE(workers_->Stop(5000));
    workers_.reset();
    virtualLoop.loop().ProcessDue();
    EXPECT_EQ(server.MailCount(), 2);
    EXPECT_EQ(PendingRecords(u"me"), 0u);
  }
}

// The exit while a mail waits for the reply to its message's end: the reply has its grace, and the
// mail is cut as soon as that runs out. libcurl's own wait for the reply looks at the stop about
// once a second from the message's end; the exit comes half-way between two of those looks, where
// leaving the cut to the next look took half a second more, beyond the exit's 3 s.
TEST_F(VoiceMailTest, TheExitCutsAMailWaitingForItsEndsReplyAsItsGraceRunsOut) {
  qav::test::StallingSmtpServer hanging(qav::test::SmtpMisbehaviour::kStallAfterData);
  ASSERT_TRUE(hanging.started());
  SmtpServer unused;
  CWorkerThreads& workers = StartMailing(unused);
  g_SMTPServerPort = hanging.port();
  const CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
  ASSERT_TRUE(hanging.WaitFor("data-end", 15000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  const auto stoppedAt = std::chrono::steady_clock::now();
  EXPECT_TRUE(workers.Stop(3000));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stoppedAt).count();
  const double grace = std::chrono::duration<double>(CSmtpStop::kLastReplyGrace).count();
  EXPECT_GE(seconds, grace - 0.1) << "the reply to the message's end was given no grace";
  EXPECT_LT(seconds, grace + 0.4) << "the mail went on after its grace";
  workers_.reset();
  EXPECT_TRUE(hanging.WaitFor("closed", 5000));
  virtualLoop.loop().ProcessDue();
  EXPECT_TRUE(g_MessageCollection.Contains(message));  // a stopped mail deletes nothing
}

// A message still being recorded when the user changes is kept, and so is its notice: it never goes
// by the next user's e-mail settings (to that user's address), but when its own user signs in again;
// the message, deleted as its mail says, does not stay behind.
TEST_F(VoiceMailTest, ARecordingCutByAChangeOfUserIsMailedWhenItsUserIsBackAndDeletedAsItsMailSays) {
  SmtpServer server;
  ASSERT_TRUE(server.started());
  StartMailing(server);
  CMessage* message = qav::test::AddVoiceMessageOf(AddCall(7), u"zoe.m", u"Zoe", true, 0);
  audio.recordedBytes = FileBytes(7);
  audio.messageSeconds = 6;
  int out = 0, in = 0;
  ASSERT_EQ(message->AudioCtrlTake(&out, &in), 1);
  const std::u16string messagesFolder = g_MessageCollection.GetMessagesFolder();

  SignIn(u"someone.else");
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return Logged(u"waits for its user [me]") == 1; }));
  EXPECT_EQ(server.MailCount(), 0);
  EXPECT_EQ(PendingRecords(u"me"), 1u);
  SignIn(u"me");
  const auto mail = server.WaitForMail();
  ASSERT_TRUE(mail.has_value());
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_TRUE(mail->attachments[0].bytes == FileBytes(7));
  EXPECT_NE(mail->body.find("* Original voice message was deleted from QAV"), std::string::npos);
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return PendingRecords(u"me") == 0; }));
  EXPECT_EQ(qav::ListRecordingFiles(messagesFolder), std::vector<std::u16string>{});
  EXPECT_EQ(g_MessageCollection.GetCount(), 0u);
}

TEST_F(VoiceMailTest, AMessageDeletedWhileItIsMailedIsSkippedAndItsFileKept) {
  SmtpServer server;
  ASSERT_TRUE(server.started());
  CWorkerThreads& workers = StartMailing(server);
  CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  const std::string path = qav::U8(message->GetFilePath());

  const VoiceMessageId id = message->GetId();
  ASSERT_TRUE(workers.MailVoiceMessage(id));
  // The user deletes the message from the list (its file stays) before the mail is out.
  g_MessageCollection.del(message);
  ASSERT_TRUE(server.WaitForMail().has_value());
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] {
    for (const auto& line : log.Lines()) {
      if (line.message.find(u"is gone already, nothing to delete") != std::u16string::npos) return true;
    }
    return false;
  }));
  EXPECT_EQ(qav::test::ReadFileBytes(path), FileBytes(7));
  // A message no longer in the collection is not mailed at all.
  EXPECT_FALSE(workers.MailVoiceMessage(id));
}

TEST_F(VoiceMailTest, AShortMessageGoesWithoutAttachmentAndIsDeletedAfterItsMail) {
  SmtpServer server;
  ASSERT_TRUE(server.started());
  CWorkerThreads& workers = StartMailing(server);
  CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 0);

  ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
  const auto mail = server.WaitForMail();
  ASSERT_TRUE(mail.has_value());
  EXPECT_TRUE(mail->attachments.empty());
  const size_t notAttached = mail->body.find("- No voice message attached in email");
  ASSERT_NE(notAttached, std::string::npos) << mail->body;
  EXPECT_NE(mail->body.find("* Original voice message was deleted from QAV", notAttached), std::string::npos)
      << mail->body;
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return MessageGone(message); }));
  EXPECT_EQ(g_CallCollection.Get(7)->GetMessage(), nullptr);
}

// The user hears a message (which renames its file) before its mail goes: the mail carries the
// recording under its new name. A message deleted, file and all, before its mail is a failed mail.
TEST_F(VoiceMailTest, AMessageHeardBeforeItsMailGoesWithItsRecordingAndADeletedOneFails) {
  SmtpServer server;
  ASSERT_TRUE(server.started());
  CWorkerThreads& workers = StartMailing(server);
  g_AutoDelMsgAfterEMailAllowed = 0;
  CMessage* first = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  CMessage* heard = AddMessage(8, u"ann", u"Ann", true, 9);
  CMessage* deleted = AddMessage(9, u"bob", u"Bob", true, 5);

  ASSERT_TRUE(workers.MailVoiceMessage(first->GetId()));
  // Each job is made as the message is queued; the user acts before its turn.
  const std::optional<CVoiceMailJob> heardJob = MakeVoiceMailJob(*heard);
  const std::optional<CVoiceMailJob> deletedJob = MakeVoiceMailJob(*deleted);
  ASSERT_TRUE(heardJob && deletedJob);
  const std::u16string newName = heard->GetFileName();
  heard->SetSeen(true);
  ASSERT_NE(heard->GetFileName(), newName);
  ASSERT_TRUE(std::filesystem::exists(qav::U8(heard->GetFilePath())));
  ASSERT_TRUE(std::filesystem::remove(qav::U8(deleted->GetFilePath())));
  g_MessageCollection.del(deleted);
  ASSERT_TRUE(workers.MailThread().PostSendRequest(*heardJob));
  ASSERT_TRUE(workers.MailThread().PostSendRequest(*deletedJob));

  const auto firstMail = server.WaitForMail();
  const auto heardMail = server.WaitForMail();
  ASSERT_TRUE(firstMail && heardMail);
  ASSERT_EQ(firstMail->attachments.size(), 1u);
  EXPECT_TRUE(firstMail->attachments[0].bytes == FileBytes(7));
  ASSERT_EQ(heardMail->attachments.size(), 1u);
  EXPECT_EQ(heardMail->attachments[0].fileName, qav::U8(heard->GetFileName()));
  EXPECT_TRUE(heardMail->attachments[0].bytes == FileBytes(8));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] {
    return log.Has(LOG_WARNING, u"CSendSMTPThread[ EMail Send Failed!! ]");
  }, 15000));
  // The message is gone for good: its notice is not tried again.
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return Logged(u"its notice is dropped") == 1; }));
  EXPECT_EQ(Logged(u"is tried again in"), 0);
  EXPECT_TRUE(workers.Stop(5000));
  EXPECT_EQ(server.MailCount(), 2);
  // Both mailed messages stay as the user left them (no deletion was asked for).
  EXPECT_TRUE(g_MessageCollection.Contains(heard));
  EXPECT_EQ(qav::test::ReadFileBytes(qav::U8(heard->GetFilePath())), FileBytes(8));
}

// A message kept under a temporary name (its final name refused) takes its own name when heard; its
// mail looks there too, and never only at the temporary name, which no later recording takes.
TEST_F(VoiceMailTest, AKeptMessagesMailLooksUnderTheNamesItTakesWhenHeard) {
  CMessage* kept = AddMessage(10, u"live:bob", u"Bob", true, 3);
  kept->SetStoredFileName(u"lastvoicemsg.wav");
  const std::optional<CVoiceMailJob> job = MakeVoiceMailJob(*kept);
  ASSERT_TRUE(job.has_value());
  const std::u16string folder = g_MessageCollection.GetMessagesFolder();
  const int64_t start = kept->GetTimeOfCall();
  EXPECT_EQ(job->PossibleFilePaths(),
            (std::vector<std::u16string>{folder + u"lastvoicemsg.wav",
                                         folder + BuildVoiceMessageFileName(u"live:bob", start, 3, false, u"wav"),
                                         folder + BuildVoiceMessageFileName(u"live:bob", start, 3, true, u"wav")}));
}

// A server busy or full for now answers 4xx: the notice keeps its record and is tried again after
// 1, 2, 4 minutes of the loop's clock, and goes once the server takes it. A refusal (5xx) is tried
// once and leaves nothing to try again, however long the program runs.
TEST_F(VoiceMailTest, AFailureThatIsNotTheMailsIsTriedAgainAfterGrowingPausesAndARefusalOnce) {
  enum class Step { kMailFrom, kRcptTo, kMessageEnd };
  struct Case {
    const char* name;
    Step step;
    int code;
    int refusals;  // the server's refusals before it takes the mail, or its only one
    bool temporary;
  };
  const Case cases[] = {
      {"421 to MAIL FROM, then 250", Step::kMailFrom, 421, 1, true},
      {"450 to RCPT TO three times, then 250", Step::kRcptTo, 450, 3, true},
      {"451 to the message's end, then 250", Step::kMessageEnd, 451, 1, true},
      {"452 to RCPT TO, then 250", Step::kRcptTo, 452, 1, true},
      {"550 to RCPT TO", Step::kRcptTo, 550, 1, false},
      {"554 to the message's end", Step::kMessageEnd, 554, 1, false},
  };
  int32_t callId = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    qav::test::SmtpServerOptions options;
    (c.step == Step::kMailFrom ? options.replyMail : c.step == Step::kRcptTo ? options.replyRcpt : options.replyData) =
        c.code;
    if (c.temporary) options.scriptedTimes = c.refusals;
    SmtpServer server(options);
    ASSERT_TRUE(server.started());
    CWorkerThreads& workers = StartMailing(server);
    g_AutoDelMsgAfterEMailAllowed = 0;
    ++callId;
    CMessage* message = AddMessage(callId, u"zoe.m", u"Zoe", true, 12);
    ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
    int64_t pauseMs = 60'000;
    for (int failure = 1; failure <= c.refusals; ++failure, pauseMs *= 2) {
      ASSERT_TRUE(server.WaitForRefusal());
      if (!c.temporary) break;
      const std::u16string waits = u"is tried again in " + qav::U16(std::to_string(pauseMs / 60'000)) + u" min";
      ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return Logged(waits) == 1; }, 15000));
      EXPECT_EQ(PendingRecords(u"me"), 1u) << "kept for another try";
      virtualLoop.AdvanceMs(pauseMs - 1);
      EXPECT_EQ(Logged(u"is tried again now"), failure - 1) << "tried before its pause was over";
      virtualLoop.AdvanceMs(1);
      EXPECT_EQ(Logged(u"is tried again now"), failure);
    }
    if (c.temporary) {
      const auto mail = server.WaitForMail();
      ASSERT_TRUE(mail.has_value());
      ASSERT_EQ(mail->attachments.size(), 1u);
      EXPECT_TRUE(mail->attachments[0].bytes == FileBytes(callId));
      EXPECT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return PendingRecords(u"me") == 0; }));
    } else {
      ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return Logged(u"it is not tried again") == 1; }, 15000));
      EXPECT_EQ(PendingRecords(u"me"), 0u);
      virtualLoop.AdvanceMs(24 * 3600 * 1000LL);
      EXPECT_EQ(Logged(u"is tried again"), 0);
    }
    EXPECT_TRUE(workers.Stop(5000));
    workers_.reset();
    EXPECT_EQ(server.MailCount(), c.temporary ? 1 : 0);
    EXPECT_TRUE(g_MessageCollection.Contains(message));
  }
}

// The user types a new port in the e-mail page, which is in effect at once; a notice that goes
// meanwhile finds nothing listening there. The Cancel that restores the port, or the Apply of the
// right one, sends it at once: no pause of the loop's clock passes.
TEST_F(VoiceMailTest, ANoticeThatFailedWhileThePortWasTypedGoesWhenTheSettingsAreCancelledOrApplied) {
  SmtpServer server;
  ASSERT_TRUE(server.started());
  CWorkerThreads& workers = StartMailing(server);
  g_SMTPServerPort = qav::test::ClosedLoopbackPort();
  CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return Logged(u"is tried again in 1 min") == 1; }, 15000));
  EXPECT_EQ(PendingRecords(u"me"), 1u);

  g_SMTPServerPort = server.port();
  workers.RetryWaitingNotices();
  const auto mail = server.WaitForMail();
  ASSERT_TRUE(mail.has_value());
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_TRUE(mail->attachments[0].bytes == FileBytes(7));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return MessageGone(message); }));
  EXPECT_EQ(PendingRecords(u"me"), 0u);
}

// A notice is kept as long as it is worth sending: one that still fails for now six days after it
// became due is tried again, one that fails a week after is given up, its message kept.
TEST_F(VoiceMailTest, ANoticeThatStillFailsAWeekAfterItBecameDueIsGivenUpAndItsMessageKept) {
  SmtpServer unused;
  CWorkerThreads& workers = StartMailing(unused);
  g_SMTPServerPort = qav::test::ClosedLoopbackPort();
  CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return Logged(u"is tried again in 1 min") == 1; }, 15000));
  const qav::WallTime due = virtualLoop.clock().Now();
  for (const int days : {6, 8}) {
    SCOPED_TRACE(days);
    virtualLoop.clock().SetWall({due.seconds + days * 24 * 3600, 0});
    const int failures = Logged(u"EMail Send Failed!!");
    workers.RetryWaitingNotices();
    ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] {
      return Logged(u"is tried again in 1 min") + Logged(u"it is given up") == failures + 1;
    }, 15000));
    EXPECT_EQ(PendingRecords(u"me"), days < 7 ? 1u : 0u);
  }
  EXPECT_EQ(Logged(u"it is given up"), 1);
  EXPECT_TRUE(g_MessageCollection.Contains(message));
  EXPECT_EQ(qav::test::ReadFileBytes(qav::U8(message->GetFilePath())), FileBytes(7));
  const int tries = Logged(u"is tried again now");
  virtualLoop.AdvanceMs(24 * 3600 * 1000LL);
  workers.RetryWaitingNotices();
  EXPECT_EQ(Logged(u"is tried again now"), tries) << "nothing waits any more";
}

// The user moves the messages folder while one notice is kept on disk from a run the exit cut short
// and, later, while another is queued (its job names the folder of before): each mails its message
// from the folder it is in now and deletes it there, as its mail says.
TEST_F(VoiceMailTest, ANoticeRecordedOrQueuedWhenTheFolderMovesMailsItsMessageFromTheNewFolder) {
  ASSERT_TRUE(EndWhileMailsHang({AddMessage(7, u"zoe.m", u"Zoe", true, 12)}));
  ASSERT_EQ(PendingRecords(u"me"), 1u);
  MoveMessagesFolderTo(temp_.path() + "/moved");

  SmtpServer server;
  ASSERT_TRUE(server.started());
  StartAgain(server);
  const auto recorded = server.WaitForMail();
  ASSERT_TRUE(recorded.has_value()) << "the recorded notice was dropped";
  ASSERT_EQ(recorded->attachments.size(), 1u);
  EXPECT_TRUE(recorded->attachments[0].bytes == FileBytes(7));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return g_MessageCollection.GetCount() == 0; }));
  EXPECT_EQ(qav::ListRecordingFiles(g_MessageCollection.GetMessagesFolder()), std::vector<std::u16string>{});

  CMessage* queued = AddMessage(8, u"ann", u"Ann", true, 9);
  std::optional<CVoiceMailJob> job = MakeVoiceMailJob(*queued);
  ASSERT_TRUE(job.has_value());
  ASSERT_TRUE(SavePendingNotice(*job, u"me"));
  MoveMessagesFolderTo(temp_.path() + "/moved again");
  ASSERT_TRUE(workers_->MailThread().PostSendRequest(*job));
  const auto mail = server.WaitForMail();
  ASSERT_TRUE(mail.has_value()) << "the queued notice was dropped";
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_TRUE(mail->attachments[0].bytes == FileBytes(8));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return MessageGone(queued); }));
  EXPECT_EQ(qav::ListRecordingFiles(g_MessageCollection.GetMessagesFolder()), std::vector<std::u16string>{});
  EXPECT_EQ(PendingRecords(u"me"), 0u);
}

// A move under way has taken the message out of the old folder, and the setting does not name the
// new one yet: the message is in neither place for now. Its notice is tried again, and goes once
// the move is done.
TEST_F(VoiceMailTest, AMessageInNeitherFolderForNowIsTriedAgainAndGoesOnceTheMoveIsDone) {
  SmtpServer server;
  ASSERT_TRUE(server.started());
  CWorkerThreads& workers = StartMailing(server);
  CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  const std::string newRoot = temp_.path() + "/moved";
  const std::string moving = newRoot + "/My Received Voice Messages/me/";
  const std::string moved = moving + qav::U8(message->GetFileName());
  std::filesystem::create_directories(moving);
  std::filesystem::rename(qav::U8(message->GetFilePath()), moved);

  ASSERT_TRUE(workers.MailVoiceMessage(message->GetId()));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return Logged(u"is tried again in 1 min") == 1; }, 15000));
  EXPECT_EQ(PendingRecords(u"me"), 1u);
  g_RcvdMsgsFolderPath = qav::U16(newRoot);
  virtualLoop.AdvanceMs(60'000);
  const auto mail = server.WaitForMail();
  ASSERT_TRUE(mail.has_value());
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_TRUE(mail->attachments[0].bytes == FileBytes(7));
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return MessageGone(message); }));
  EXPECT_FALSE(std::filesystem::exists(moved));
}

// Records are files on disk that anything may have written: one is used only for a voice message
// of the user's, by its name, in a voice messages folder of that user, with the message's own
// length and time. Any other is set aside with a log line, and what it names is neither mailed nor
// deleted; a good one still goes (and a good "mailed" one still deletes its message).
TEST_F(VoiceMailTest, ARecordIsUsedOnlyForAVoiceMessageOfTheUserAndAnyOtherIsSetAside) {
  const std::string folder = qav::U8(g_MessageCollection.GetMessagesFolder());
  CMessage* message = AddMessage(7, u"zoe.m", u"Zoe", true, 12);
  CMessage* mailed = AddMessage(8, u"ann", u"Ann", true, 9);
  const std::string name = qav::U8(message->GetFileName());
  const std::string mailedName = qav::U8(mailed->GetFileName());
  const std::string time = std::to_string(message->GetTimeOfCall());
  const std::string mailedTime = std::to_string(mailed->GetTimeOfCall());
  // Files outside every messages folder, and one in the folder that is no voice message.
  const std::string outside = temp_.path() + "/outside/";
  const std::string other = temp_.path() + "/QAV/My Received Voice Messages/someone.else/";
  const std::string victim = "victim.2024.03.05.14.07.09.5.n.wav";
  for (const std::string& path : {outside + victim, other + victim, folder + "notes.txt"}) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(qav::test::WriteFileBytes(path, "keep me"));
  }
  const auto record = [](const std::string& state, const std::string& where, const std::string& file,
                         const std::string& duration, const std::string& when, const std::string& more = "") {
    return "QAV pending notice 1\nstate=" + state + "\nfolder=" + where + "\nfile=" + file + "\nduration=" + duration +
           "\ntime=" + when + "\ncaller=Zoe\ncaller-with-handle=Zoe (zoe.m)\ncontact=1\n" + more + "end\n";
  };
  const std::string victimTime = "1709647629";
  struct Case {
    const char* name;
    std::string text;
    bool used;
  };
  const Case cases[] = {
      {"the user's message", record("due", folder, name, "12", time), true},
      {"the user's message, mailed", record("mailed", folder, mailedName, "9", mailedTime), true},
      {"a file outside, mailed", record("mailed", outside, victim, "5", victimTime), false},
      {"a file outside, due", record("due", outside, victim, "5", victimTime), false},
      {"another user's folder", record("due", other, victim, "5", victimTime), false},
      {"a name climbing out of the folder", record("due", folder, "../../../outside/" + victim, "5", victimTime), false},
      {"no voice message's name, mailed", record("mailed", folder, "notes.txt", "5", victimTime), false},
      {"a length of -2147483648", record("due", folder, name, "-2147483648", time), false},
      {"a length that is not the message's", record("due", folder, name, "3600", time), false},
      {"a time of 0", record("due", folder, name, "12", "0"), false},
      {"a Message-ID that adds a header", record("due", folder, name, "12", time, "message-id=<a@b>\\r\\nBcc: eve@example.org\n"), false},
      {"a state of its own", record("sent", folder, name, "12", time), false},
      {"torn", record("due", folder, name, "12", time).substr(0, 60), false},
  };
  const std::string notices = qav::U8(PendingNoticeFolder(u"me"));
  std::filesystem::create_directories(notices);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_TRUE(qav::test::WriteFileBytes(notices + std::to_string(i) + ".notice", cases[i].text));
  }

  SmtpServer server;
  ASSERT_TRUE(server.started());
  StartAgain(server);
  const auto mail = server.WaitForMail();
  ASSERT_TRUE(mail.has_value());
  ASSERT_EQ(mail->attachments.size(), 1u);
  EXPECT_EQ(mail->attachments[0].fileName, name);
  EXPECT_TRUE(mail->attachments[0].bytes == FileBytes(7));
  EXPECT_NE(mail->body.find("- Duration: 12 sec"), std::string::npos) << mail->body;
  ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return g_MessageCollection.GetCount() == 0; }));
  EXPECT_TRUE(workers_->Stop(5000));
  EXPECT_EQ(server.MailCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(folder + mailedName)) << "a good mailed record deletes its message";
  for (const std::string& path : {outside + victim, other + victim, folder + "notes.txt"}) {
    EXPECT_EQ(qav::test::ReadFileBytes(path), "keep me") << path;
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string path = notices + std::to_string(i) + ".notice";
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::exists(path + ".set-aside"), !cases[i].used);
    EXPECT_EQ(Logged(qav::U16(path) + u" is set aside"), cases[i].used ? 0 : 1);
  }
}

// A recording a killed process left unfinished is kept as a message when its user's messages load;
// its notice goes then, once. A record that already names it (its notice became due before the
// recording took its own name) is used instead of a second notice.
TEST_F(VoiceMailTest, ARecordingLeftUnfinishedIsMailedOnceFromTheLoadThatKeepsIt) {
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "a record names its temporary name" : "no record");
    log.Clear();
    const std::string folder = qav::U8(g_MessageCollection.GetMessagesFolder());
    ASSERT_FALSE(folder.empty());
    {
      const int fd = ::open((folder + "lastvoicemsg.wav").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
      ASSERT_GE(fd, 0);
      const WAVEFORMATEX format = WaveUtilsMakePCMFormat(1, 16, 16000);
      uint32_t offset = 0;
      ASSERT_EQ(WriteAudioFileHeaderFormat(fd, &format, 0, &offset), 1);
      const std::string audio(48000, '\x11');
      ASSERT_EQ(::write(fd, audio.data(), audio.size()), ssize_t(audio.size()));
      ::close(fd);
    }
    if (recorded) {
      CVoiceMailJob job;
      job.folder = qav::U16(folder);
      job.fileName = u"lastvoicemsg.wav";
      job.timeOfCall = ::time(nullptr) - 5;
      job.durationSec = 2;
      for (const bool seen : {false, true}) {
        job.laterFileNames.push_back(BuildVoiceMessageFileName(u"zoe.m", job.timeOfCall, 2, seen, u"wav"));
      }
      job.callerDisplayName = u"Zoe";
      job.callerDisplayNameWithHandle = u"Zoe (zoe.m)";
      ASSERT_TRUE(SavePendingNotice(job, u"me"));
    }
    SmtpServer server;
    ASSERT_TRUE(server.started());
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "the start that keeps it" : "the start after");
      StartAgain(server, false);
      if (start == 0) {
        const auto mail = server.WaitForMail();
        ASSERT_TRUE(mail.has_value());
        ASSERT_EQ(g_MessageCollection.GetCount(), 1u);
        const std::string kept = qav::U8(g_MessageCollection.GetMessages()[0]->GetFilePath());
        ASSERT_EQ(mail->attachments.size(), 1u);
        EXPECT_EQ(mail->attachments[0].fileName, qav::U8(g_MessageCollection.GetMessages()[0]->GetFileName()));
        EXPECT_TRUE(mail->attachments[0].bytes == qav::test::ReadFileBytes(kept));
        ASSERT_TRUE(qav::test::PumpUntil(virtualLoop, [&] { return PendingRecords(u"me") == 0; }));
      }
      EXPECT_TRUE(workers_->Stop(5000));
      workers_.reset();
      EXPECT_EQ(server.MailCount(), 1);
    }
    EXPECT_EQ(Logged(u"its notice is due"), recorded ? 0 : 1);
    for (CMessage* message : g_MessageCollection.GetMessages()) {
      std::filesystem::remove(qav::U8(message->GetFilePath()));
    }
  }
}

}  // namespace
