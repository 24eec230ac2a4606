/*
 * Builds the options page for recording quality, recording file format and the playback and
 * recording devices, and ties each control to one setting. The constructor creates and lays out
 * the controls and connects each user action to a handler. It then calls Localize for the texts
 * and UpdateDlg to load the settings, in that order so the quality list exists before its index is
 * set. Each handler writes its setting through the base's helpers. The device handlers turn the
 * chosen line's id back into a name, because names are what the device settings hold and what
 * FillDevices matches.
 */
#include "ui/options/dlg_opt_audio_settings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "audio/audio_device_list.h"
#include "foundation/language_tables.h"
#include "foundation/settings.h"
#include "ui/controls/labelled_combo_box.h"

namespace {
// The controls' ids, which key their language texts.
enum ControlId : int {
  kPlaybackDevice = 1090,
  kRecordingDevice = 1091,
  kRecordingQuality = 1142,
  kRecordingDeviceLabel = 1158,
  kPlaybackDeviceLabel = 1159,
  kDevicesGroup = 1175,
  kRecordingAudioGroup = 1240,
  kQualityLabel = 1258,
  kFormatWav = 1260,
  kFormatMp3 = 1261,
  kFormatLabel = 1262,
};

// The two formats stand apart, as two choices rather than one line of text.
constexpr int kFormatGap = 16;

// Lists the devices with their ids as item data and selects the saved name, or the first line
// when it is gone (the setting stays until the user picks a line).
void FillDevices(QComboBox* combo, const CAudioDeviceList& devices, const std::u16string& saved) {
  // Clearing first lets UpdateDlg refill both lists on every refresh without doubling their lines.
  combo->clear();
  int selected = 0;
  for (int i = 0; i < devices.GetCount(); ++i) {
    // Item data holds the device id, which the selection handlers pass to GetNameById to get the
    // name to store.
    combo->addItem(QString::fromStdU16String(devices.GetNameAt(i)), devices.GetIdAt(i));
    if (devices.GetNameAt(i) == saved && selected == 0) selected = i;
  }
  combo->setCurrentIndex(selected);
}

}  // namespace

CDlgOptAudioSettings::CDlgOptAudioSettings(COptionsPageSite& site, QWidget* parent)
    : COptionChild(site, kDialogId, "CDlgOptAudioSettings", parent) {
  Trace("OnInitDialog");
  auto* recordingGroup = Add<QGroupBox>(kRecordingAudioGroup, "recordingAudioGroup");
  auto* qualityLabel = Add<QLabel>(kQualityLabel, "qualityLabel");
  m_quality = Add<CLabelledComboBox>(kRecordingQuality, "recordingQuality");
  auto* formatLabel = Add<QLabel>(kFormatLabel, "formatLabel");
  m_wav = Add<QRadioButton>(kFormatWav, "formatWav");
  m_mp3 = Add<QRadioButton>(kFormatMp3, "formatMp3");
  // The group makes the two radios exclusive; it is parented to the page, which deletes it with
  // itself.
  auto* formats = new QButtonGroup(this);
  formats->addButton(m_wav);
  formats->addButton(m_mp3);
  auto* devicesGroup = Add<QGroupBox>(kDevicesGroup, "devicesGroup");
  auto* playbackLabel = Add<QLabel>(kPlaybackDeviceLabel, "playbackDeviceLabel");
  m_playback = Add<CLabelledComboBox>(kPlaybackDevice, "playbackDevice");
  auto* recordingLabel = Add<QLabel>(kRecordingDeviceLabel, "recordingDeviceLabel");
  m_recording = Add<CLabelledComboBox>(kRecordingDevice, "recordingDevice");
  NameAfter(m_quality, {qualityLabel});
  NameAfter(m_playback, {playbackLabel});
  NameAfter(m_recording, {recordingLabel});

  // Quality and format line up after their labels.
  auto* recording = new QGridLayout(recordingGroup);
  // Column 1 takes all spare width, so the quality list and the format row widen while the labels
  // keep their size.
  recording->setColumnStretch(1, 1);
  recording->addWidget(qualityLabel, 0, 0);
  recording->addWidget(m_quality, 0, 1);
  auto* format = new QHBoxLayout;
  format->addWidget(m_wav);
  format->addSpacing(kFormatGap);
  format->addWidget(m_mp3);
  format->addStretch(1);
  recording->addWidget(formatLabel, 1, 0);
  recording->addLayout(format, 1, 1);
  // Each device list under its label, as wide as the frame.
  auto* devices = new QVBoxLayout(devicesGroup);
  devices->addWidget(playbackLabel);
  devices->addWidget(m_playback);
  devices->addWidget(recordingLabel);
  devices->addWidget(m_recording);
  auto* child = new QVBoxLayout(this);
  // Zero margins let the two groups reach the page's edges, and the stretch below keeps them at
  // the top.
  child->setContentsMargins(0, 0, 0, 0);
  child->addWidget(recordingGroup);
  child->addWidget(devicesGroup);
  child->addStretch(1);
  m_wav->setText(QStringLiteral("WAV"));
  m_mp3->setText(QStringLiteral("MP3"));
  // QComboBox::activated fires only on the user's choice, so the setCurrentIndex calls in Localize
  // and UpdateDlg never write a setting back.
  connect(m_quality, &QComboBox::activated, this, &CDlgOptAudioSettings::OnSelchangeComboRecordingAudioQuality);
  // clicked, unlike toggled, is not emitted by setChecked, so UpdateDlg triggers no handler.
  connect(m_wav, &QRadioButton::clicked, this, &CDlgOptAudioSettings::OnRadioRecordingAudioFormatWAV);
  connect(m_mp3, &QRadioButton::clicked, this, &CDlgOptAudioSettings::OnRadioRecordingAudioFormatMP3);
  connect(m_playback, &QComboBox::activated, this, &CDlgOptAudioSettings::OnSelchangeComboPlaybackDevice);
  connect(m_recording, &QComboBox::activated, this, &CDlgOptAudioSettings::OnSelchangeComboRecordingDevice);
  Localize();
  UpdateDlg();
}

void CDlgOptAudioSettings::Localize() {
  Trace("Localize");
  const std::pair<int, int> texts[] = {
      {kRecordingAudioGroup, IDS_OPT_AUDIO_RECORDING_SETTINGS},
      {kQualityLabel, IDS_OPT_AUDIO_QUALITY},
      {kFormatLabel, IDS_OPT_AUDIO_FORMAT},
      {kDevicesGroup, IDS_OPT_AUDIO_PLAYBACK_AND_RECORDING_SETTINGS},
      {kPlaybackDeviceLabel, IDS_OPT_AUDIO_PLAYBACK_DEVICE},
      {kRecordingDeviceLabel, IDS_OPT_AUDIO_RECORDING_DEVICE},
  };
  for (const auto& [id, text] : texts) SetText(id, text);
  // Rebuilding the list in the current language drops its selection, so the saved quality is
  // selected again below. Each line's position equals its quality value: 0 is the first line and 2
  // the last.
  m_quality->clear();
  m_quality->addItem(Lang(IDS_OPT_AUDIO_CD_QUALITY), 0);
  m_quality->addItem(Lang(IDS_OPT_AUDIO_NORMAL_QUALITY), 1);
  m_quality->addItem(Lang(IDS_OPT_AUDIO_PHONE_QUALITY), 2);
  m_quality->setCurrentIndex(g_AudioFileRecordingQuality.Get());
}

void CDlgOptAudioSettings::UpdateDlg() {
  Trace("UpdateDlg");
  FillDevices(m_playback, CPlaybackDeviceList(), g_AudioPlaybackDeviceName.Get());
  FillDevices(m_recording, CRecordingDeviceList(), g_AudioRecordingDeviceName.Get());
  m_quality->setCurrentIndex(g_AudioFileRecordingQuality.Get());
  // Format 0 checks WAV and any other value checks MP3, so exactly one radio is on.
  m_wav->setChecked(g_AudioFileRecordingFormat.Get() == 0);
  m_mp3->setChecked(g_AudioFileRecordingFormat.Get() != 0);
}

void CDlgOptAudioSettings::OnSelchangeComboRecordingAudioQuality() {
  Trace("OnSelchangeComboRecordingAudioQuality");
  OnCombo(m_quality, g_AudioFileRecordingQuality);
}

void CDlgOptAudioSettings::OnRadioRecordingAudioFormatWAV() {
  Trace("OnRadioRecordingAudioFormatWAV");
  // WAV stores 0 and MP3 stores 1, the values UpdateDlg reads back.
  OnRadio(g_AudioFileRecordingFormat, 0);
}

void CDlgOptAudioSettings::OnRadioRecordingAudioFormatMP3() {
  Trace("OnRadioRecordingAudioFormatMP3");
  OnRadio(g_AudioFileRecordingFormat, 1);
}

void CDlgOptAudioSettings::OnSelchangeComboPlaybackDevice() {
  Trace("OnSelchangeComboPlaybackDevice");
  // A freshly built list resolves the line's id to a name, and the name is what gets saved.
  const std::u16string name = CPlaybackDeviceList().GetNameById(m_playback->currentData().toInt());
  OnTextEdit(name, g_AudioPlaybackDeviceName);
}

void CDlgOptAudioSettings::OnSelchangeComboRecordingDevice() {
  Trace("OnSelchangeComboRecordingDevice");
  const std::u16string name = CRecordingDeviceList().GetNameById(m_recording->currentData().toInt());
  OnTextEdit(name, g_AudioRecordingDeviceName);
}
