// Companion program for the Arduino Uno that keys the transmitter for Brivano.
//
// The keyer sends one byte per key change at 9600 baud, 8N1: '1' closes the
// key, '0' opens it. Nothing is sent back. The key output drives a
// transistor or relay across the transmitter's key jack; the on-board LED
// mirrors it.
//
// Opening the USB serial port raises DTR, which resets the Uno; the key stays
// open while the bootloader runs (about 1.5 s), and bytes that arrive then
// are lost to the bootloader.

const int kKeyPin = 2;

void setup() {
  pinMode(kKeyPin, OUTPUT);
  pinMode(LED_BUILTIN, OUTPUT);
  digitalWrite(kKeyPin, LOW);  // the key starts open: never transmit on power-up
  digitalWrite(LED_BUILTIN, LOW);
  Serial.begin(9600);
}

void loop() {
  if (Serial.available() <= 0) return;
  const int code = Serial.read();
  if (code == '1') {
    digitalWrite(kKeyPin, HIGH);
    digitalWrite(LED_BUILTIN, HIGH);
  } else if (code == '0') {
    digitalWrite(kKeyPin, LOW);
    digitalWrite(LED_BUILTIN, LOW);
  }
  // Any other byte is ignored.
}
