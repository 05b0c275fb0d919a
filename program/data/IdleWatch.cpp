/*
 * Measures how long the program has gone without input. The event filter resets the quiet period
 * on each input event, and a timer polls Check every kPollMs. Check fires idle once when the limit
 * has passed. Polling runs only while a limit above 0 is set.
 */
#include "IdleWatch.h"

#include <time.h>

#include <QEvent>

TIdleWatch::TIdleWatch(QObject* parent) : QObject(parent), clock_(&TIdleWatch::BootClockMs) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &TIdleWatch::Check);
  // The quiet period starts at construction, so the first Check measures from here.
  lastUse_ = clock_();
}

qint64 TIdleWatch::BootClockMs() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  // Seconds become ms, and nanoseconds are divided down to whole ms.
  return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void TIdleWatch::setClock(Clock clock) {
  clock_ = std::move(clock);
  // Restarts the quiet period on the new clock, because lastUse_ from the old clock would give a
  // meaningless difference.
  NoteActivity();
}

void TIdleWatch::setLimitMinutes(int minutes) {
  // A negative limit becomes 0, which stops the poll.
  limitMinutes_ = std::max(0, minutes);
  NoteActivity();
  if (limitMinutes_ > 0)
    poll_.start();
  else
    poll_.stop();
}

void TIdleWatch::NoteActivity() {
  lastUse_ = clock_();
  reported_ = false;
}

void TIdleWatch::Check() {
  if (limitMinutes_ <= 0 || reported_) return;
  // The product is computed in qint64 because the int product overflows above 35791 minutes. A
  // limit of 5 gives 300000 ms.
  if (clock_() - lastUse_ < static_cast<qint64>(limitMinutes_) * 60 * 1000) return;
  // reported_ stays set until the next NoteActivity, so a long idle stretch fires only once.
  reported_ = true;
  emit idle();
}

bool TIdleWatch::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      NoteActivity();
      break;
    default:
      break;
  }
  // Always passes the event on.
  return QObject::eventFilter(watched, event);
}
