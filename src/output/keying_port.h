#pragma once
// The one serial connection that keys the transmitter.

#include <QString>

namespace output {

inline const QString kKeyDownCode = QStringLiteral("1");
inline const QString kKeyUpCode = QStringLiteral("0");

// True when the name sorts after a single blank (UTF-16 code units).
bool IsPortSelected(const QString& name);
// Opens the named port exclusively with 9600 8N1 and makes it the held one,
// closing the one held before. False, and nothing changes, when it does not open.
bool OpenKeyingPort(const QString& name);
// Writes the code's byte to the held port; the number of bytes written.
int PutKeyCode(const QString& code);
void SendKeyCode(const QString& portName, const QString& code);
void DropKeyingPort();
// Writes the key-up code when the last code put on the held port was the
// key-down code, so no way out of the program leaves the transmitter keyed.
void ReleaseKey();

// The device a port name stands for: ACMn, USBn, COMn (-> ttyS(n-1)) in the
// device directory, or a path beginning with "/" as it stands. Empty when the
// name stands for none.
QString DevicePathForPort(const QString& name);
// Tests point the names at their own directory (default "/dev").
void SetDeviceDirectory(const QString& directory);

}  // namespace output
