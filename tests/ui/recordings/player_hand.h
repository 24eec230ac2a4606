// A hand at the player: it waits for each player a page opens (the modal CDlgPlayVoiceObject),
// notes what it plays and whether the audio thread plays it, and ends it with the next scripted
// button (the close box when the script is done). It looks whenever Qt's loop runs, the players'
// own modal loops included.
#pragma once

#include <QApplication>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_driver.h"
#include "ui/controls/button_ssl.h"
#include "ui/player/dlg_play_voice_object.h"

namespace qav::test {

class PlayerHand {
 public:
  using Button = CDlgPlayVoiceObject::ButtonId;

  explicit PlayerHand(CAudioDriver& driver) : m_driver(driver) {
    m_looking.setInterval(0);
    QObject::connect(&m_looking, &QTimer::timeout, [this] { Look(); });
  }

  void Start(std::deque<Button> script = {}) {
    m_script = std::move(script);
    played.clear();
    playing.clear();
    analysed.clear();
    m_looking.start();
  }
  void Stop() { m_looking.stop(); }

  std::vector<std::u16string> played;  // file names, as the players opened
  // What happens meanwhile, once, while the first player is open.
  std::function<void()> whileFirstPlays;
  std::vector<bool> playing;
  std::vector<bool> analysed;

 private:
  void Look() {
    auto* player = dynamic_cast<CDlgPlayVoiceObject*>(QApplication::activeModalWidget());
    if (!player || !player->isVisible()) return;
    const std::u16string& path = player->FilePath();
    played.push_back(path.substr(path.rfind(u'/') + 1));
    playing.push_back(player->IsPlaying() && m_driver.GetState() == AudioDriverState::kPlayingFile);
    analysed.push_back(player->IsAnalysisOn());
    if (whileFirstPlays) std::exchange(whileFirstPlays, nullptr)();
    if (m_script.empty()) {
      player->close();
    } else {
      player->Button(m_script.front())->click();
      m_script.pop_front();
    }
  }

  CAudioDriver& m_driver;
  std::deque<Button> m_script;
  QTimer m_looking;
};

}  // namespace qav::test
