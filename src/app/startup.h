#pragma once
// The program's entry and its single way out.

#include <QString>
#include <QStringList>

namespace app {

// The ports that opened at start-up, in probing order; never changed later.
inline QStringList PortList;

// Thrown by ShutDown once everything is released; StartUp catches it and the
// process ends with exit code 0.
struct ProgramEnd {};

int StartUp();
void InitFacilities();
void RequireFacility(bool started, const QString& message);
void DiscoverPorts();
[[noreturn]] void ShutDown();

}  // namespace app
