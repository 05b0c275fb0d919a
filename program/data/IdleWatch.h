// Time without input to the program. Every key, click, wheel turn or pointer
// move inside the program counts as use; a poll compares the clock with the
// last use and reports once when the limit has passed. The clock counts the
// time the machine spends asleep, so a machine that sleeps past the limit is
// reported as soon as it wakes.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class TIdleWatch : public QObject {
  Q_OBJECT

 public:
  // Milliseconds on a clock that keeps running while the machine sleeps.
  using Clock = std::function<qint64()>;

  explicit TIdleWatch(QObject* parent = nullptr);

  // The boot-time clock (CLOCK_BOOTTIME), which includes sleep.
  static qint64 BootClockMs();

  // Tests give a clock of their own.
  void setClock(Clock clock);
  // 0 turns the watch off.
  void setLimitMinutes(int minutes);
  int LimitMinutes() const noexcept { return limitMinutes_; }
  bool Live() const noexcept { return limitMinutes_ > 0; }

  // Input now: the quiet period starts again.
  void NoteActivity();
  // Reports `idle` when the limit has passed since the last use (once per
  // quiet period). The poll calls it; tests call it after moving the clock.
  void Check();

  // How often the poll looks at the clock.
  static constexpr int kPollMs = 2000;

 signals:
  void idle();

 protected:
  // Installed on the application: notes input events, lets every event pass.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Clock clock_;
  QTimer poll_;
  qint64 lastUse_ = 0;
  int limitMinutes_ = 0;
  bool reported_ = false;
};
