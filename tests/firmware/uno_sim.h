/* A simulated Arduino Uno (ATmega328P at 16 MHz, simavr) running the companion
 * program's .hex: bytes go into its UART receiver, and every change of pin 2,
 * the key output, is recorded with the simulated cycle it happened at.
 * Plain C over libsimavr, shared by the firmware tests and the chain bridge. */
#ifndef BRIVANO_UNO_SIM_H
#define BRIVANO_UNO_SIM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define UNO_SIM_HZ 16000000ULL

typedef struct UnoSim UnoSim;

typedef struct {
  uint64_t cycle; /* simulated cycle of the change */
  int closed;     /* 1: pin 2 went high (key closed), 0: low (key open) */
} UnoKeyEdge;

/* Loads HEX into a fresh ATmega328P at 16 MHz; NULL (with a message on
   stderr) when the file cannot be read or the part is unknown. */
UnoSim* uno_sim_open(const char* hex_path);
void uno_sim_close(UnoSim* sim);

uint64_t uno_sim_cycle(const UnoSim* sim);
static inline uint64_t uno_sim_ms_to_cycles(double ms) {
  return (uint64_t)(ms * (UNO_SIM_HZ / 1000));
}
static inline double uno_sim_cycles_to_ms(uint64_t cycles) {
  return cycles / (double)(UNO_SIM_HZ / 1000);
}

/* Runs the part until it reaches CYCLE. Returns 0, or -1 when the program
   stopped or crashed. */
int uno_sim_run_until(UnoSim* sim, uint64_t cycle);

/* BYTE starts arriving on RX now; the program can read it one byte time
   later (10 bits at the baud rate the program set). */
void uno_sim_send(UnoSim* sim, uint8_t byte);

/* The reset pin pulled: what opening the USB port does to a real Uno. */
void uno_sim_reset(UnoSim* sim);

/* 1 when pin 2 drives high now (an output set high), else 0. */
int uno_sim_key_closed(const UnoSim* sim);

/* Every change of pin 2 so far, oldest first. */
size_t uno_sim_edges(const UnoSim* sim, const UnoKeyEdge** edges);

#ifdef __cplusplus
}
#endif
#endif
