/*
 * Builds the player runners for the voice-messages and conversations pages: each runs the modal
 * player dialog on one item and turns its result into the walk's codes.
 */
#include "ui/recordings/page_player.h"

#include <utility>

#include "ui/player/dlg_play_voice_object.h"
#include "ui/recordings/player_walk.h"

namespace {

// Shared by both runners; the heard notice stays empty for conversations, and the analysis runner
// is set only when one is given.
template <typename Item>
int RunPlayer(Item& item, QWidget* owner, bool analysis, qav::ProgressDialogRunner* analysisRunner,
              CDlgPlayVoiceObject::HeardNotice heard = {}) {
  CDlgPlayVoiceObject player(&item, owner, analysis);
  if (analysisRunner) player.SetAnalysisRunner(analysisRunner);
  player.SetOnHeard(std::move(heard));
  return WalkCodeOfPlayerResult(player.DoModal());
}

}  // namespace

// Results not listed, the dialog's close among them, become kListPlayerClosed, which ends the
// walk.
int WalkCodeOfPlayerResult(int playerResult) {
  switch (playerResult) {
    case CDlgPlayVoiceObject::kResultPlayPrevious:
      return kListPlayerPrevious;
    case CDlgPlayVoiceObject::kResultPlayNext:
      return kListPlayerNext;
    case CDlgPlayVoiceObject::kResultDelete:
      return kListPlayerDelete;
    case CDlgPlayVoiceObject::kResultDeleteAndPlayNext:
      return kListPlayerDeleteAndNext;
    case CDlgPlayVoiceObject::kResultNoVoice:
      return kListPlayerError;
    case CDlgPlayVoiceObject::kResultNoFile:
      return kListPlayerNothingToPlay;
    default:
      return kListPlayerClosed;
  }
}

CDlgMessages::PlayerRunner MessagePlayer(QWidget* owner, qav::ProgressDialogRunner* analysisRunner) {
  // The owner and analysis runner are captured as pointers, so both must outlive every call of the
  // runner.
  return [owner, analysisRunner](CMessage& message, bool analysis, CDlgMessages::HeardNotice heard) {
    return RunPlayer(message, owner, analysis, analysisRunner, std::move(heard));
  };
}

CDlgConversation::PlayerRunner ConversationPlayer(QWidget* owner, qav::ProgressDialogRunner* analysisRunner) {
  return [owner, analysisRunner](CConversation& conversation, bool analysis) {
    return RunPlayer(conversation, owner, analysis, analysisRunner);
  };
}
