/*
 * Holds every program option as a global variable and moves the options between memory and two
 * settings files, one per user and one shared. The table kOptions drives all of it: each row ties
 * a key to its variable, file, storage kind and default, compile-time lookups in the table give
 * each global its starting value, and the load, save and default routines walk the table in order
 * and dispatch on the kind. LoadSettings reads the user file first and then the shared one;
 * SaveSettings writes both and then updates the autostart entry. Settings hooks are fetched at
 * each use and let other code apply or supply the language path and hear about unreadable or
 * unwritable files.
 */
#include "foundation/settings.h"

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/app_folders.h"
#include "foundation/language_tables.h"
#include "foundation/logger.h"
#include "foundation/mail_password.h"
#include "platform/autostart.h"
#include "platform/private_profile.h"
#include "platform/text.h"

namespace {

// kUser keys live in the file at GetUserIniPath and go through the user-file calls; kGlobal keys
// live in the file at GetIniFilePath.
enum class File { kUser, kGlobal };

// Chooses how LoadUserOption, LoadGlobalOption and StoredValue treat a row, and which of its
// variable pointers is used: the two int kinds use number, kTime uses time, and every other kind
// uses text.
enum class Kind {
  kInt,            // "%u", read back as a 32-bit integer
  kReadOnlyInt,    // read, never written by the program
  kTime,           // low 32 bits with "%u", read back unsigned
  kText,           // one line, 255 units
  kMultiLineText,  // line breaks stored as "/n"; the default is a language string
  kGreetingPath,   // the greeting path rule; the default is a file beside the program
  kFolderPath,     // a folder chosen by the user: one line, but longer than 255 units on Linux
  kPassword,       // enciphered (mail_password.h)
  kLanguagePath,   // handed to the language switch when read; written from the language hook
};

// One row of kOptions. Each row in the table sets exactly one of number, time and text, and
// SetToDefault relies on that by writing through whichever pointer is not null.
struct OptionKey {
  const char16_t* key;
  File file;
  Kind kind;
  COptionInt* number = nullptr;
  COptionTime* time = nullptr;
  COptionText* text = nullptr;
  // Also serves as the default for kTime rows, which leave it at 0.
  int32_t intDefault = 0;
  // Used by every text kind except kMultiLineText, whose default is the language string langId;
  // for kGreetingPath it is also the bare file name that ApplyGreetingPathRule recognizes.
  const char16_t* textDefault = u"";
  int langId = 0;
};

// Every option, defined once: its key, its file, how it is stored and its built-in default. The
// order is the one the files have always been read and written in.
constexpr OptionKey kOptions[] = {
    {.key = u"AnswerAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_AnswerAllowed, .intDefault = 1},
    {.key = u"AnswerAllowedOnline", .file = File::kUser, .kind = Kind::kInt, .number = &g_AnswerAllowedOnline, .intDefault = 1},
    {.key = u"SecB4AnsweringOnline", .file = File::kUser, .kind = Kind::kInt, .number = &g_SecB4AnsweringOnline, .intDefault = 15},
    {.key = u"AnswerAllowedAway", .file = File::kUser, .kind = Kind::kInt, .number = &g_AnswerAllowedAway, .intDefault = 1},
    {.key = u"SecB4AnsweringAway", .file = File::kUser, .kind = Kind::kInt, .number = &g_SecB4AnsweringAway, .intDefault = 2},
    {.key = u"MuteVolumeOnAnswer", .file = File::kUser, .kind = Kind::kInt, .number = &g_MuteVolumeOnAnswer, .intDefault = 1},
    {.key = u"TakeControlUserOption", .file = File::kUser, .kind = Kind::kInt, .number = &g_TakeControlUserOption, .intDefault = 1},
    {.key = u"GreetingSoundMsgPath", .file = File::kUser, .kind = Kind::kGreetingPath, .text = &g_GreetingSoundMsgPath, .textDefault = u"greeting.wav"},
    {.key = u"GreetingVideoAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_GreetingVideoAllowed, .intDefault = 1},
    {.key = u"GreetingVideoMsgPath", .file = File::kUser, .kind = Kind::kGreetingPath, .text = &g_GreetingVideoMsgPath, .textDefault = u"greeting.avi"},
    {.key = u"GreetingTextMsgAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_GreetingTextMsgAllowed, .intDefault = 1},
    {.key = u"GreetingTextMsg", .file = File::kUser, .kind = Kind::kMultiLineText, .text = &g_GreetingTextMsg, .langId = 650},
    {.key = u"MaxRecordingDurationSec", .file = File::kUser, .kind = Kind::kInt, .number = &g_MaxRecordingDurationSec, .intDefault = 120},
    {.key = u"EMailNotificationAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_EMailNotificationAllowed, .intDefault = 0},
    {.key = u"EMailAttachmentAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_EMailAttachmentAllowed, .intDefault = 0},
    {.key = u"AutoDelMsgAfterEMailAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_AutoDelMsgAfterEMailAllowed, .intDefault = 0},
    {.key = u"UseNonAuthorizedCallerSettings", .file = File::kUser, .kind = Kind::kInt, .number = &g_UseNonAuthorizedCallerSettings, .intDefault = 0},
    {.key = u"DisableAnswerOfNonAuthCaller", .file = File::kUser, .kind = Kind::kInt, .number = &g_DisableAnswerOfNonAuthCaller, .intDefault = 1},
    {.key = u"GreetingSoundMsgPathForNonAuth", .file = File::kUser, .kind = Kind::kGreetingPath, .text = &g_GreetingSoundMsgPathForNonAuth, .textDefault = u"greeting.wav"},
    {.key = u"GreetingTextMsgForNonAuth", .file = File::kUser, .kind = Kind::kMultiLineText, .text = &g_GreetingTextMsgForNonAuth, .langId = 650},
    {.key = u"GreetingTextMsgAllowedForNonAuth", .file = File::kUser, .kind = Kind::kInt, .number = &g_GreetingTextMsgAllowedForNonAuth, .intDefault = 0},
    {.key = u"MaxRecordingDurationForNonAuthSec", .file = File::kUser, .kind = Kind::kInt, .number = &g_MaxRecordingDurationForNonAuthSec, .intDefault = 40},
    {.key = u"EMailNotificationAllowedForNonAuth", .file = File::kUser, .kind = Kind::kInt, .number = &g_EMailNotificationAllowedForNonAuth, .intDefault = 0},
    {.key = u"EMailAttachmentAllowedForNonAuth", .file = File::kUser, .kind = Kind::kInt, .number = &g_EMailAttachmentAllowedForNonAuth, .intDefault = 0},
    {.key = u"AutoDelMsgAfterEMailAllowedForNonAuth", .file = File::kUser, .kind = Kind::kInt, .number = &g_AutoDelMsgAfterEMailAllowedForNonAuth, .intDefault = 0},
    {.key = u"ConversationAutoRecordMode", .file = File::kUser, .kind = Kind::kInt, .number = &g_ConversationAutoRecordMode, .intDefault = 0},
    {.key = u"RecConvAudioNotificationAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_RecConvAudioNotificationAllowed, .intDefault = 1},
    {.key = u"RecConvTextNotificationStartAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_RecConvTextNotificationStartAllowed, .intDefault = 1},
    {.key = u"RecConvTextNotificationTextMsgStart", .file = File::kUser, .kind = Kind::kMultiLineText, .text = &g_RecConvTextNotificationTextMsgStart, .langId = 720},
    {.key = u"RecConvTextNotificationStopAllowed", .file = File::kUser, .kind = Kind::kInt, .number = &g_RecConvTextNotificationStopAllowed, .intDefault = 1},
    {.key = u"RecConvTextNotificationTextMsgStop", .file = File::kUser, .kind = Kind::kMultiLineText, .text = &g_RecConvTextNotificationTextMsgStop, .langId = 721},
    {.key = u"ConversationAudioFileModeStereo", .file = File::kUser, .kind = Kind::kInt, .number = &g_ConversationAudioFileModeStereo, .intDefault = 1},
    {.key = u"RejectCallWaitingQAVEnabled", .file = File::kUser, .kind = Kind::kInt, .number = &g_RejectCallWaitingQAVEnabled, .intDefault = 0},
    {.key = u"RejectCallWaitingQAVTextEnabled", .file = File::kUser, .kind = Kind::kInt, .number = &g_RejectCallWaitingQAVTextEnabled, .intDefault = 1},
    {.key = u"RejectCallWaitingQAVTextMsg", .file = File::kUser, .kind = Kind::kMultiLineText, .text = &g_RejectCallWaitingQAVTextMsg, .langId = 765},
    {.key = u"RejectCallWaitingUserEnabled", .file = File::kUser, .kind = Kind::kInt, .number = &g_RejectCallWaitingUserEnabled, .intDefault = 0},
    {.key = u"RejectCallWaitingUserTextEnabled", .file = File::kUser, .kind = Kind::kInt, .number = &g_RejectCallWaitingUserTextEnabled, .intDefault = 1},
    {.key = u"RejectCallWaitingUserTextMsg", .file = File::kUser, .kind = Kind::kMultiLineText, .text = &g_RejectCallWaitingUserTextMsg, .langId = 766},
    {.key = u"AudioFileRecordingQuality", .file = File::kUser, .kind = Kind::kInt, .number = &g_AudioFileRecordingQuality, .intDefault = 1},
    {.key = u"AudioFileRecordingFormat", .file = File::kUser, .kind = Kind::kInt, .number = &g_AudioFileRecordingFormat, .intDefault = 0},
    {.key = u"AudioPlaybackDeviceName", .file = File::kUser, .kind = Kind::kText, .text = &g_AudioPlaybackDeviceName, .textDefault = u""},
    {.key = u"AudioRecordingDeviceName", .file = File::kUser, .kind = Kind::kText, .text = &g_AudioRecordingDeviceName, .textDefault = u""},
    {.key = u"YourEMailAddress", .file = File::kUser, .kind = Kind::kText, .text = &g_YourEMailAddress, .textDefault = u""},
    {.key = u"SMTPServerAddress", .file = File::kUser, .kind = Kind::kText, .text = &g_SMTPServerAddress, .textDefault = u""},
    {.key = u"SMTPServerPort", .file = File::kUser, .kind = Kind::kInt, .number = &g_SMTPServerPort, .intDefault = 25},
    {.key = u"EMailLoginName", .file = File::kUser, .kind = Kind::kText, .text = &g_EMailLoginName, .textDefault = u""},
    {.key = u"EMailLoginPass", .file = File::kUser, .kind = Kind::kPassword, .text = &g_EMailLoginPass, .textDefault = u""},
    {.key = u"SMTPSSLEnabled", .file = File::kUser, .kind = Kind::kInt, .number = &g_SMTPSSLEnabled, .intDefault = 0},
    {.key = u"SMTPSPAEnabled", .file = File::kUser, .kind = Kind::kInt, .number = &g_SMTPSPAEnabled, .intDefault = 0},
    {.key = u"EMailUserOwnSubjectLineAllow", .file = File::kUser, .kind = Kind::kInt, .number = &g_EMailUserOwnSubjectLineAllow, .intDefault = 0},
    {.key = u"EMailUserOwnSubjectLineText", .file = File::kUser, .kind = Kind::kText, .text = &g_EMailUserOwnSubjectLineText, .textDefault = u""},
    {.key = u"EMailOtherTOAddressAllow", .file = File::kUser, .kind = Kind::kInt, .number = &g_EMailOtherTOAddressAllow, .intDefault = 0},
    {.key = u"EMailOtherTOAddressText", .file = File::kUser, .kind = Kind::kText, .text = &g_EMailOtherTOAddressText, .textDefault = u""},
    {.key = u"RcvdMsgsFolderPath", .file = File::kUser, .kind = Kind::kFolderPath, .text = &g_RcvdMsgsFolderPath, .textDefault = u""},
    {.key = u"IsRcvdMsgsFolderLimited", .file = File::kUser, .kind = Kind::kInt, .number = &g_IsRcvdMsgsFolderLimited, .intDefault = 0},
    {.key = u"RcvdMsgsFolderSize", .file = File::kUser, .kind = Kind::kInt, .number = &g_RcvdMsgsFolderSize, .intDefault = 0},
    {.key = u"RecConvsFolderPath", .file = File::kUser, .kind = Kind::kFolderPath, .text = &g_RecConvsFolderPath, .textDefault = u""},
    {.key = u"IsRecConvsFolderNotified", .file = File::kUser, .kind = Kind::kInt, .number = &g_IsRecConvsFolderNotified, .intDefault = 0},
    {.key = u"RecConvsFolderSize", .file = File::kUser, .kind = Kind::kInt, .number = &g_RecConvsFolderSize, .intDefault = 0},
    {.key = u"VoiceMsgDeleteConfirmation", .file = File::kUser, .kind = Kind::kInt, .number = &g_VoiceMsgDeleteConfirmation, .intDefault = 1},
    {.key = u"ConversationDeleteConfirmation", .file = File::kUser, .kind = Kind::kInt, .number = &g_ConversationDeleteConfirmation, .intDefault = 1},
    {.key = u"ShowNumRecordingsInTab", .file = File::kUser, .kind = Kind::kInt, .number = &g_ShowNumRecordingsInTab, .intDefault = 1},
    {.key = u"ShowNumRecordingsInSysTray", .file = File::kUser, .kind = Kind::kInt, .number = &g_ShowNumRecordingsInSysTray, .intDefault = 1},
    {.key = u"EnableVSAProcessing", .file = File::kUser, .kind = Kind::kInt, .number = &g_EnableVSAProcessing, .intDefault = 1},
    {.key = u"CallWaitingInfoTipShowedCount", .file = File::kUser, .kind = Kind::kInt, .number = &g_CallWaitingInfoTipShowedCount, .intDefault = 0},
    {.key = u"ShowFrameVSAWhenDisabled", .file = File::kUser, .kind = Kind::kInt, .number = &g_ShowFrameVSAWhenDisabled, .intDefault = 0},
    {.key = u"AdvancedSettingMode", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_AdvancedSettingMode, .intDefault = 0},
    {.key = u"WinStartUp", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_WinStartUp, .intDefault = 1},
    {.key = u"SkypeStartUp", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_SkypeStartUp, .intDefault = 1},
    {.key = u"RestoreWin", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_RestoreWin, .intDefault = 1},
    {.key = u"ShowBalloonTips", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_ShowBalloonTips, .intDefault = 0},
    {.key = u"ScreenReaderFriendlyMode", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_ScreenReaderFriendlyMode, .intDefault = 0},
    {.key = u"NotifyAboutMajorVersionsOnly", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_NotifyAboutMajorVersionsOnly, .intDefault = 1},
    {.key = u"LanguageFilePath", .file = File::kGlobal, .kind = Kind::kLanguagePath, .text = &g_LanguageFilePath, .textDefault = u"Langauge/ZV_EN.lang"},
    {.key = u"LastCheckForUpdatesDate", .file = File::kGlobal, .kind = Kind::kTime, .time = &g_LastCheckForUpdatesDate},
    {.key = u"LastNotifiedVersionOnServer", .file = File::kGlobal, .kind = Kind::kText, .text = &g_LastNotifiedVersionOnServer, .textDefault = u""},
    {.key = u"LastNotifiedVersionOnServerDate", .file = File::kGlobal, .kind = Kind::kTime, .time = &g_LastNotifiedVersionOnServerDate},
    {.key = u"OpenSkypeDotComWhenMissingSkype", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_OpenSkypeDotComWhenMissingSkype, .intDefault = 1},
    {.key = u"ShowOpenFolderButton", .file = File::kGlobal, .kind = Kind::kReadOnlyInt, .number = &g_ShowOpenFolderButton, .intDefault = 0},
    {.key = u"DebugFileLevel", .file = File::kGlobal, .kind = Kind::kInt, .number = &g_DebugFileLevel, .intDefault = 8},
};

// The built-in default the table gives a variable; a variable without a row does not compile.
// Only the rows of the variable's own type are compared, so no address is ever compared with a
// row's empty pointer (which some builds, the sanitizer ones, cannot decide while compiling).
constexpr bool IsNumber(Kind kind) { return kind == Kind::kInt || kind == Kind::kReadOnlyInt; }
// Every kind other than the two int kinds and kTime keeps its value in a COptionText, including
// the paths and the password.
constexpr bool IsText(Kind kind) { return !IsNumber(kind) && kind != Kind::kTime; }

// Matches by address: the option passed in is compared with each number row's pointer, and the
// first matching row gives the value.
consteval int32_t DefaultOf(const COptionInt& option) {
  for (const OptionKey& o : kOptions) {
    if (IsNumber(o.kind) && o.number == &option) return o.intDefault;
  }
  throw "a number option without its row in kOptions";
}
// Time rows carry no default of their own, so this yields 0 for both of them.
consteval int64_t DefaultOf(const COptionTime& option) {
  for (const OptionKey& o : kOptions) {
    if (o.kind == Kind::kTime && o.time == &option) return o.intDefault;
  }
  throw "a time option without its row in kOptions";
}
// The language defaults come later, from SetDefaultOptions, once the language tables exist.
consteval const char16_t* DefaultOf(const COptionText& option) {
  // Multi-line rows have an empty textDefault, so their variables start empty until
  // SetDefaultOptions or a load fills them.
  for (const OptionKey& o : kOptions) {
    if (IsText(o.kind) && o.text == &option) return o.textDefault;
  }
  throw "a text option without its row in kOptions";
}

}  // namespace

// ---- The option variables, each starting at its built-in default -------------------------------

COptionInt g_AnswerAllowed{DefaultOf(g_AnswerAllowed)};
// A global's address is a constant even inside its own initializer, and that is what lets each
// line pass itself to the consteval DefaultOf.
COptionInt g_AnswerAllowedOnline{DefaultOf(g_AnswerAllowedOnline)};
COptionInt g_SecB4AnsweringOnline{DefaultOf(g_SecB4AnsweringOnline)};
COptionInt g_AnswerAllowedAway{DefaultOf(g_AnswerAllowedAway)};
COptionInt g_SecB4AnsweringAway{DefaultOf(g_SecB4AnsweringAway)};
COptionInt g_MuteVolumeOnAnswer{DefaultOf(g_MuteVolumeOnAnswer)};
COptionInt g_TakeControlUserOption{DefaultOf(g_TakeControlUserOption)};
// Each text global is built at run time from the compile-time pointer; a greeting path starts as
// the bare file name and is not yet resolved against the program folder.
COptionText g_GreetingSoundMsgPath{std::u16string(DefaultOf(g_GreetingSoundMsgPath))};
COptionInt g_GreetingVideoAllowed{DefaultOf(g_GreetingVideoAllowed)};
COptionText g_GreetingVideoMsgPath{std::u16string(DefaultOf(g_GreetingVideoMsgPath))};
COptionInt g_GreetingTextMsgAllowed{DefaultOf(g_GreetingTextMsgAllowed)};
COptionText g_GreetingTextMsg{std::u16string(DefaultOf(g_GreetingTextMsg))};
COptionInt g_MaxRecordingDurationSec{DefaultOf(g_MaxRecordingDurationSec)};
COptionInt g_EMailNotificationAllowed{DefaultOf(g_EMailNotificationAllowed)};
COptionInt g_EMailAttachmentAllowed{DefaultOf(g_EMailAttachmentAllowed)};
COptionInt g_AutoDelMsgAfterEMailAllowed{DefaultOf(g_AutoDelMsgAfterEMailAllowed)};
COptionInt g_UseNonAuthorizedCallerSettings{DefaultOf(g_UseNonAuthorizedCallerSettings)};
COptionInt g_DisableAnswerOfNonAuthCaller{DefaultOf(g_DisableAnswerOfNonAuthCaller)};
COptionText g_GreetingSoundMsgPathForNonAuth{std::u16string(DefaultOf(g_GreetingSoundMsgPathForNonAuth))};
COptionText g_GreetingTextMsgForNonAuth{std::u16string(DefaultOf(g_GreetingTextMsgForNonAuth))};
COptionInt g_GreetingTextMsgAllowedForNonAuth{DefaultOf(g_GreetingTextMsgAllowedForNonAuth)};
COptionInt g_MaxRecordingDurationForNonAuthSec{DefaultOf(g_MaxRecordingDurationForNonAuthSec)};
COptionInt g_EMailNotificationAllowedForNonAuth{DefaultOf(g_EMailNotificationAllowedForNonAuth)};
COptionInt g_EMailAttachmentAllowedForNonAuth{DefaultOf(g_EMailAttachmentAllowedForNonAuth)};
COptionInt g_AutoDelMsgAfterEMailAllowedForNonAuth{DefaultOf(g_AutoDelMsgAfterEMailAllowedForNonAuth)};
COptionInt g_ConversationAutoRecordMode{DefaultOf(g_ConversationAutoRecordMode)};
COptionInt g_RecConvAudioNotificationAllowed{DefaultOf(g_RecConvAudioNotificationAllowed)};
COptionInt g_RecConvTextNotificationStartAllowed{DefaultOf(g_RecConvTextNotificationStartAllowed)};
COptionText g_RecConvTextNotificationTextMsgStart{std::u16string(DefaultOf(g_RecConvTextNotificationTextMsgStart))};
COptionInt g_RecConvTextNotificationStopAllowed{DefaultOf(g_RecConvTextNotificationStopAllowed)};
COptionText g_RecConvTextNotificationTextMsgStop{std::u16string(DefaultOf(g_RecConvTextNotificationTextMsgStop))};
COptionInt g_ConversationAudioFileModeStereo{DefaultOf(g_ConversationAudioFileModeStereo)};
COptionInt g_RejectCallWaitingQAVEnabled{DefaultOf(g_RejectCallWaitingQAVEnabled)};
COptionInt g_RejectCallWaitingQAVTextEnabled{DefaultOf(g_RejectCallWaitingQAVTextEnabled)};
COptionText g_RejectCallWaitingQAVTextMsg{std::u16string(DefaultOf(g_RejectCallWaitingQAVTextMsg))};
COptionInt g_RejectCallWaitingUserEnabled{DefaultOf(g_RejectCallWaitingUserEnabled)};
COptionInt g_RejectCallWaitingUserTextEnabled{DefaultOf(g_RejectCallWaitingUserTextEnabled)};
COptionText g_RejectCallWaitingUserTextMsg{std::u16string(DefaultOf(g_RejectCallWaitingUserTextMsg))};
COptionInt g_AudioFileRecordingQuality{DefaultOf(g_AudioFileRecordingQuality)};
COptionInt g_AudioFileRecordingFormat{DefaultOf(g_AudioFileRecordingFormat)};
COptionText g_AudioPlaybackDeviceName{std::u16string(DefaultOf(g_AudioPlaybackDeviceName))};
COptionText g_AudioRecordingDeviceName{std::u16string(DefaultOf(g_AudioRecordingDeviceName))};
COptionText g_YourEMailAddress{std::u16string(DefaultOf(g_YourEMailAddress))};
COptionText g_SMTPServerAddress{std::u16string(DefaultOf(g_SMTPServerAddress))};
COptionInt g_SMTPServerPort{DefaultOf(g_SMTPServerPort)};
COptionText g_EMailLoginName{std::u16string(DefaultOf(g_EMailLoginName))};
COptionText g_EMailLoginPass{std::u16string(DefaultOf(g_EMailLoginPass))};
COptionInt g_SMTPSSLEnabled{DefaultOf(g_SMTPSSLEnabled)};
COptionInt g_SMTPSPAEnabled{DefaultOf(g_SMTPSPAEnabled)};
COptionInt g_EMailUserOwnSubjectLineAllow{DefaultOf(g_EMailUserOwnSubjectLineAllow)};
COptionText g_EMailUserOwnSubjectLineText{std::u16string(DefaultOf(g_EMailUserOwnSubjectLineText))};
COptionInt g_EMailOtherTOAddressAllow{DefaultOf(g_EMailOtherTOAddressAllow)};
COptionText g_EMailOtherTOAddressText{std::u16string(DefaultOf(g_EMailOtherTOAddressText))};
COptionText g_RcvdMsgsFolderPath{std::u16string(DefaultOf(g_RcvdMsgsFolderPath))};
COptionInt g_IsRcvdMsgsFolderLimited{DefaultOf(g_IsRcvdMsgsFolderLimited)};
COptionInt g_RcvdMsgsFolderSize{DefaultOf(g_RcvdMsgsFolderSize)};
COptionText g_RecConvsFolderPath{std::u16string(DefaultOf(g_RecConvsFolderPath))};
COptionInt g_IsRecConvsFolderNotified{DefaultOf(g_IsRecConvsFolderNotified)};
COptionInt g_RecConvsFolderSize{DefaultOf(g_RecConvsFolderSize)};
COptionInt g_VoiceMsgDeleteConfirmation{DefaultOf(g_VoiceMsgDeleteConfirmation)};
COptionInt g_ConversationDeleteConfirmation{DefaultOf(g_ConversationDeleteConfirmation)};
COptionInt g_ShowNumRecordingsInTab{DefaultOf(g_ShowNumRecordingsInTab)};
COptionInt g_ShowNumRecordingsInSysTray{DefaultOf(g_ShowNumRecordingsInSysTray)};
COptionInt g_EnableVSAProcessing{DefaultOf(g_EnableVSAProcessing)};
COptionInt g_CallWaitingInfoTipShowedCount{DefaultOf(g_CallWaitingInfoTipShowedCount)};
COptionInt g_ShowFrameVSAWhenDisabled{DefaultOf(g_ShowFrameVSAWhenDisabled)};
COptionInt g_AdvancedSettingMode{DefaultOf(g_AdvancedSettingMode)};
COptionInt g_WinStartUp{DefaultOf(g_WinStartUp)};
COptionInt g_SkypeStartUp{DefaultOf(g_SkypeStartUp)};
COptionInt g_RestoreWin{DefaultOf(g_RestoreWin)};
COptionInt g_ShowBalloonTips{DefaultOf(g_ShowBalloonTips)};
COptionInt g_ScreenReaderFriendlyMode{DefaultOf(g_ScreenReaderFriendlyMode)};
COptionInt g_NotifyAboutMajorVersionsOnly{DefaultOf(g_NotifyAboutMajorVersionsOnly)};
COptionText g_LanguageFilePath{std::u16string(DefaultOf(g_LanguageFilePath))};
COptionTime g_LastCheckForUpdatesDate{DefaultOf(g_LastCheckForUpdatesDate)};
COptionText g_LastNotifiedVersionOnServer{std::u16string(DefaultOf(g_LastNotifiedVersionOnServer))};
COptionTime g_LastNotifiedVersionOnServerDate{DefaultOf(g_LastNotifiedVersionOnServerDate)};
COptionInt g_OpenSkypeDotComWhenMissingSkype{DefaultOf(g_OpenSkypeDotComWhenMissingSkype)};
COptionInt g_ShowOpenFolderButton{DefaultOf(g_ShowOpenFolderButton)};
COptionInt g_DebugFileLevel{DefaultOf(g_DebugFileLevel)};

namespace {

// The section the keys live in; in this file it is named only for the raw byte read of the
// password key.
constexpr std::u16string_view kSection = u"Settings";

// What the file holds for a multi-line text: each line break as "/n".
std::u16string MultiLineToStored(std::u16string_view text) {
  // Pairs are replaced before single characters so that each pair becomes one marker. The text a,
  // CR, LF, b is stored as "a/nb"; replacing LF first would leave a CR before "/n" and end as
  // "a/n/nb".
  std::u16string s = qav::ReplaceAll(text, u"\r\n", u"/n");
  s = qav::ReplaceAll(s, u"\n\r", u"/n");
  s = qav::ReplaceAll(s, u"\n", u"/n");
  return qav::ReplaceAll(s, u"\r", u"/n");  // a lone CR is a line break too, and may not reach the file
}

// Every marker comes back as CR LF, whichever break was stored, so text read back always has CR LF
// line breaks.
std::u16string MultiLineFromStored(std::u16string_view stored) { return qav::ReplaceAll(stored, u"/n", u"\r\n"); }

// After reading: the bare default file name means the file beside the program; a path that begins
// with ":" is relative to the program's drive (its mount point here).
std::u16string ApplyGreetingPathRule(std::u16string value, std::u16string_view defaultFileName) {
  // A stored "greeting.wav" equals the default name and becomes GetAppFolder() followed by
  // "greeting.wav".
  if (value == defaultFileName) value = GetAppFolder() + value;
  // ":/sounds/hi.wav" becomes GetAppDrive() followed by "/sounds/hi.wav", which reverses what
  // StoredGreetingPath writes.
  if (!value.empty() && value[0] == u':') value = GetAppDrive() + value.substr(1);
  return value;
}

// In portable mode a greeting path on the program's drive is stored without that drive, as ":"
// and the rest of the path, so it follows the medium to wherever it is mounted next time.
std::u16string StoredGreetingPath(const std::u16string& path) {
  // Outside portable mode paths are stored exactly as they are held.
  if (!g_RemovableMode) return path;
  const std::u16string drive = GetAppDrive();
  // The '/' required right after the drive stops sibling folders from matching. With the drive
  // "/media/usb", "/media/usb/a.wav" is stored as ":/a.wav", while "/media/usb2/a.wav" and the
  // bare drive are stored unchanged.
  if (path.size() > drive.size() && path.compare(0, drive.size(), drive) == 0 && path[drive.size()] == u'/') {
    return u":" + path.substr(drive.size());
  }
  return path;
}

// The three path kinds read with kIniPathBuffer and the other kinds passed here with
// kIniTextBuffer; multi-line text and the password pick their own sizes in LoadUserOption.
size_t BufferFor(Kind kind) {
  return kind == Kind::kGreetingPath || kind == Kind::kFolderPath || kind == Kind::kLanguagePath ? kIniPathBuffer
                                                                                                  : kIniTextBuffer;
}

// The value a text row gets when nothing is read. Multi-line text takes language string langId
// from the language loaded now, a greeting path is its default name resolved to the program
// folder, and any other kind takes its literal textDefault.
std::u16string TextDefault(const OptionKey& o) {
  switch (o.kind) {
    case Kind::kMultiLineText: return GetLangString(o.langId);
    case Kind::kGreetingPath: return ApplyGreetingPathRule(o.textDefault, o.textDefault);
    default: return o.textDefault;
  }
}

// Writes through whichever pointer the row sets; a time row gets intDefault, which is 0.
void SetToDefault(const OptionKey& o) {
  if (o.number) *o.number = o.intDefault;
  if (o.time) *o.time = o.intDefault;
  if (o.text) *o.text = TextDefault(o);
}

// The per-user read of one key, by its kind.
void LoadUserOption(const OptionKey& o) {
  switch (o.kind) {
    case Kind::kInt:
    case Kind::kReadOnlyInt:
      *o.number = GetUserIniInt(o.key, o.intDefault);
      break;
    case Kind::kTime:
      *o.time = static_cast<int64_t>(static_cast<uint32_t>(GetUserIniInt(o.key, o.intDefault)));
      break;
    case Kind::kText:
    case Kind::kFolderPath:
    case Kind::kLanguagePath:
      *o.text = GetUserIniString(o.key, o.textDefault, BufferFor(o.kind));
      break;
    case Kind::kMultiLineText:
      *o.text = MultiLineFromStored(
          GetUserIniString(o.key, MultiLineToStored(GetLangString(o.langId)), kIniMultiLineTextBuffer));
      break;
    case Kind::kGreetingPath:
      *o.text = ApplyGreetingPathRule(GetUserIniString(o.key, o.textDefault, kIniPathBuffer), o.textDefault);
      break;
    case Kind::kPassword: {
      const std::u16string stored = GetUserIniString(o.key, u"");
      // The decoder gets the stored text and a callback that reads the key's raw bytes, at most
      // 256, from section kSection of the file at GetIniFilePath; that read happens only if the
      // decoder calls the callback.
      const auto password = DecodeMailPassword(stored, [&] {
        return qav::GetPrivateProfileStringBytes(kSection, o.key, u"", 256, GetIniFilePath());
      });
      if (!password) {
        QAV_LOG(LOG_WARNING, u"LoadAnswerSettings: the stored %s cannot be deciphered; it is left empty", o.key);
      }
      *o.text = password.value_or(u"");
      break;
    }
  }
}

void LoadGlobalOption(const OptionKey& o) {
  switch (o.kind) {
    case Kind::kInt:
    case Kind::kReadOnlyInt:
      *o.number = ReadIniInt(o.key, o.intDefault);
      break;
    case Kind::kTime:
      // Stored as the low 32 bits: read back unsigned, so times after 2038 keep their value.
      *o.time = static_cast<int64_t>(ReadIniUInt(o.key, static_cast<uint32_t>(o.intDefault)));
      break;
    case Kind::kLanguagePath: {
      const std::u16string path = GetGlobalIniString(o.key, o.textDefault, kIniPathBuffer);
      *o.text = path;
      const CSettingsHooks hooks = GetSettingsHooks();
      // The hook is called on every load where it is set, whether or not the path changed; without
      // it the path is only stored in the variable.
      if (hooks.applyLanguage) hooks.applyLanguage(path);
      break;
    }
    default:
      *o.text = GetGlobalIniString(o.key, o.textDefault, BufferFor(o.kind));
      break;
  }
}

// The text one key is written as; nullopt for a key that is not written.
std::optional<std::u16string> StoredValue(const OptionKey& o) {
  switch (o.kind) {
    case Kind::kInt: return qav::Format(u"%u", o.number->Get());
    // Returning nullopt keeps read-only keys out of the entries SaveKeys writes, so a value put
    // into the file by hand is never written over by the program.
    case Kind::kReadOnlyInt: return std::nullopt;
    // Only the low 32 bits are written; the unsigned read in LoadGlobalOption returns the same
    // value for any time that fits in 32 bits.
    case Kind::kTime: return qav::Format(u"%u", static_cast<uint32_t>(o.time->Get()));
    case Kind::kMultiLineText: return IniStoredText(MultiLineToStored(o.text->Get()));
    case Kind::kGreetingPath: return IniStoredText(StoredGreetingPath(o.text->Get()));
    case Kind::kPassword: return IniStoredText(EncodeMailPassword(o.text->Get()));
    case Kind::kLanguagePath: {
      const CSettingsHooks hooks = GetSettingsHooks();
      // When the hook is set it supplies the path that is actually in use, so the file follows the
      // active language even if g_LanguageFilePath was not updated; otherwise the variable's value
      // is written.
      return IniStoredText(hooks.languageFilePath ? hooks.languageFilePath() : o.text->Get());
    }
    default: return IniStoredText(o.text->Get());
  }
}

// Writes every key of one file in one save.
void SaveKeys(File file, const std::u16string& path, const char16_t* caller) {
  // Entries keep table order, and every key of the file goes out in a single WriteIniEntries call
  // rather than one write per key.
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  for (const auto& o : kOptions) {
    if (o.file != file) continue;
    if (auto value = StoredValue(o)) entries.emplace_back(o.key, std::move(*value));
  }
  // An empty path is reported the same way as a failed write. Nothing is retried, and the
  // variables keep their values either way.
  if (path.empty() || !WriteIniEntries(path, entries)) {
    QAV_LOG(LOG_WARNING, u"%s: the settings could not be written to [%s]", caller, path);
  }
}

// Guards g_troubledTold only; the file check, the warning and the hook call all happen outside it.
std::mutex g_troubledMutex;
// Paths the user has already been told about. A path leaves the set once its file is found fine
// again, so a later problem with it is reported again.
std::set<std::u16string> g_troubledTold;

// A settings file that cannot be read leaves its keys to the other file and the defaults; one that
// is read-only (or UTF-16 cut in the middle of a character) is read. Neither is ever written over,
// and the user hears of it once, until the file is fine again.
void TellIfTroubled(const std::u16string& path) {
  if (path.empty()) return;
  // The file is checked before the lock is taken, so the lock covers nothing but the set.
  const qav::ProfileFileProblem problem = qav::FindProfileFileProblem(path);
  {
    std::lock_guard<std::mutex> lock(g_troubledMutex);
    if (problem.kind == qav::ProfileFileProblem::Kind::kNone) {
      g_troubledTold.erase(path);
      return;
    }
    // insert returns false for a path that was already reported, and that ends the call without a
    // message.
    if (!g_troubledTold.insert(path).second) return;
  }
  // kNotWritten means the file is read but never written; every other problem kind means it cannot
  // be read at all. The hook's last argument passes this distinction on.
  const bool read = problem.kind == qav::ProfileFileProblem::Kind::kNotWritten;
  if (read) {
    QAV_LOG(LOG_WARNING, u"The settings file [%s] is left as it is (%s): its settings are used, changes to them are "
            u"not saved", path, problem.why);
  } else {
    QAV_LOG(LOG_WARNING, u"The settings file [%s] cannot be read (%s): its settings are left at their defaults",
            path, problem.why);
  }
  const CSettingsHooks hooks = GetSettingsHooks();
  if (hooks.settingsFileProblem) hooks.settingsFileProblem(path, problem.why, read);
}

}  // namespace

// Resets only per-user options, and g_ShowFrameVSAWhenDisabled among them keeps its value; every
// global option keeps its value as well.
void SetDefaultOptions() {
  for (const auto& o : kOptions) {
    if (o.file != File::kUser || o.number == &g_ShowFrameVSAWhenDisabled) continue;
    SetToDefault(o);
  }
}

// A handle that cannot name a folder counts as no current user for the whole-set load and save.
void LoadAnswerSettings() {
  const std::u16string path = GetUserIniPath();  // creates the per-user folder
  // With no per-user path nothing is read, and the user options fall back to their defaults, the
  // multi-line ones in the language loaded now.
  if (path.empty()) {
    SetDefaultOptions();
    return;
  }
  // A troubled file is reported, but its keys are still read; each key that cannot be read takes
  // the default passed to its reader.
  TellIfTroubled(path);
  for (const auto& o : kOptions) {
    if (o.file == File::kUser) LoadUserOption(o);
  }
}

void SaveAnswerSettings() {
  const std::u16string path = GetUserIniPath();  // creates the per-user folder
  // Without a per-user path nothing is written and nothing is logged.
  if (path.empty()) return;
  SaveKeys(File::kUser, path, u"SaveAnswerSettings");
}

void LoadSettings() {
  // The shared file is checked here and the user file inside LoadAnswerSettings, so each is
  // reported separately. The user options are read before the global ones, so in this pass they
  // are read before the language hook runs.
  TellIfTroubled(GetIniFilePath());
  LoadAnswerSettings();
  for (const auto& o : kOptions) {
    if (o.file == File::kGlobal) LoadGlobalOption(o);
  }
}

void ResetSettingsToFactoryDefaults() {
  // The recordings stay where they are: with their folders back at the default, every recording the
  // user had moved would drop out of the lists while its files stay on disk.
  const std::u16string messagesRoot = g_RcvdMsgsFolderPath.Get();
  const std::u16string conversationsRoot = g_RecConvsFolderPath.Get();
  // Read before any file is removed, because an empty handle means there is no user file to remove
  // or to write the folders back into.
  const bool userKnown = !GetCurrentUserHandle().empty();
  std::error_code ignored;
  // Removal errors are ignored, including a file that does not exist; LoadSettings then finds no
  // value for every key the removed files held and uses the defaults.
  std::filesystem::remove(qav::U8(GetIniFilePath()), ignored);
  if (userKnown) std::filesystem::remove(qav::U8(GetUserIniPath()), ignored);
  // The reload also puts the folder options back to their defaults, which is why their values were
  // taken first.
  LoadSettings();
  // Without a user the user's own file, which holds the folders, stays as it is.
  if (!userKnown) return;
  const std::pair<COptionText*, const char16_t*> kept[] = {{&g_RcvdMsgsFolderPath, u"RcvdMsgsFolderPath"},
                                                           {&g_RecConvsFolderPath, u"RecConvsFolderPath"}};
  const std::u16string roots[] = {messagesRoot, conversationsRoot};
  for (size_t i = 0; i < std::size(kept); ++i) {
    // A folder is written back only if it was set and differs from the default the reload gave it,
    // so an unset or unchanged folder stays out of the new file.
    if (roots[i].empty() || roots[i] == kept[i].first->Get()) continue;
    *kept[i].first = roots[i];
    WriteUserIniString(kept[i].second, roots[i]);
  }
}

void SaveSettings() {
  // The user file is written first, then the shared file, and the autostart entry is brought in
  // line with g_WinStartUp last.
  SaveAnswerSettings();
  SaveKeys(File::kGlobal, GetIniFilePath(), u"SaveSettings");
  UpdateStartupShortcut();
}

// Finds the row by the option's address and writes only that key to the row's file. It returns
// false for a read-only option or one with no row; otherwise it returns the write's result.
bool SaveOption(const COptionInt& option) {
  for (const auto& o : kOptions) {
    if (o.number != &option) continue;
    if (o.kind == Kind::kReadOnlyInt) return false;
    return o.file == File::kUser ? WriteUserIniInt(o.key, option) : WriteIniInt(o.key, option);
  }
  return false;
}

void LoadPlayMsgWindowPos(CPoint& point) {
  // These keys are not in kOptions: they are read and written only here, in the shared file, so
  // SaveSettings never writes them and a factory reset removes them with that file. A value of -1
  // means the position was never saved.
  point.y = ReadIniInt(u"PlayMsgWinTop", -1);
  point.x = ReadIniInt(u"PlayMsgWinLeft", -1);
}

void SavePlayMsgWindowPos(const CPoint& point) {
  WriteIniInt(u"PlayMsgWinTop", point.y);
  WriteIniInt(u"PlayMsgWinLeft", point.x);
}

bool CheckRequiredSettings() {
  // Returns true when the mail setup is incomplete, meaning an empty address, an empty server or
  // port 0; a complete setup gives false.
  return g_YourEMailAddress.IsEmpty() || g_SMTPServerAddress.IsEmpty() || g_SMTPServerPort == 0;
}

void UpdateStartupShortcut() {
  // In portable mode the autostart entry is left as it is, whatever g_WinStartUp says.
  if (g_RemovableMode) return;
  const std::u16string folder = GetSpecialFolderPath(CSIDL_STARTUP);
  if (folder.empty()) {
    QAV_LOG(LOG_WARNING, u"UpdateStartupShortcut: no autostart folder");
    return;
  }
  if (g_WinStartUp) {
    const std::u16string program = GetRunningProgramPath();
    // A program path that cannot be found counts as a failed write and is logged in the same way.
    if (program.empty() || !qav::WriteAutostartEntry(folder, u"QAV", program, u"QAV")) {
      QAV_LOG(LOG_WARNING, u"UpdateStartupShortcut: the autostart entry could not be written");
    }
  } else {
    qav::RemoveAutostartEntry(folder, u"QAV");
  }
  // The entry older versions made under the product's longer title goes in any case.
  qav::RemoveAutostartEntry(folder, u"QAV Answering Machine");
}
