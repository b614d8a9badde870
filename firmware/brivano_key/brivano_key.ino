// SPDX-License-Identifier: GPL-3.0-or-later
// Companion program for the Arduino Uno that keys the transmitter for Brivano.
//
// The keyer sends one byte per key change at 9600 baud, 8N1: '1' closes the
// key, '0' opens it; every other byte is ignored. Nothing is sent back. Pin 2
// drives an optocoupler or transistor across the transmitter's key jack; the
// on-board LED mirrors it.
//
// Opening the USB serial port raises DTR, which resets the Uno; the key stays
// open while the bootloader runs (about 1.5 s), and bytes that arrive then
// are lost to the bootloader.
//
// Stuck-key guard: a key that has been closed for longer than
// kStuckKeyLimitMs opens by itself, so a crashed computer or a pulled USB
// cable cannot leave a beacon transmitting. After that the key stays open
// until a '0' arrives, so a sender stuck repeating '1' cannot close it again.
// To change the limit, edit the number below (milliseconds), or build with
// -DBRIVANO_STUCK_KEY_LIMIT_MS=... Choose it longer than the longest carrier
// you send.

#ifndef BRIVANO_STUCK_KEY_LIMIT_MS
#define BRIVANO_STUCK_KEY_LIMIT_MS 120000UL  // 120 s
#endif

const int kKeyPin = 2;
const unsigned long kStuckKeyLimitMs = BRIVANO_STUCK_KEY_LIMIT_MS;

bool keyClosed = false;
bool guardTripped = false;  // the guard opened the key; a '0' re-arms it
unsigned long keyClosedAtMs = 0;

void setKey(bool closed) {
  digitalWrite(kKeyPin, closed ? HIGH : LOW);
  digitalWrite(LED_BUILTIN, closed ? HIGH : LOW);
  keyClosed = closed;
}

void setup() {
  // The key starts open: never transmit on power-up or reset. The level is
  // set before the pin becomes an output, so it never glitches high.
  digitalWrite(kKeyPin, LOW);
  pinMode(kKeyPin, OUTPUT);
  pinMode(LED_BUILTIN, OUTPUT);
  setKey(false);
  Serial.begin(9600);
}

void loop() {
  // Unsigned subtraction stays right across the wrap of millis() (49 days).
  if (keyClosed && millis() - keyClosedAtMs >= kStuckKeyLimitMs) {
    setKey(false);
    guardTripped = true;
  }

  if (Serial.available() <= 0) return;
  const int code = Serial.read();
  if (code == '1') {
    if (guardTripped || keyClosed) return;  // a repeat never restarts the count
    keyClosedAtMs = millis();
    setKey(true);
  } else if (code == '0') {
    guardTripped = false;
    setKey(false);
  }
}
