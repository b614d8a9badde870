#include "uno_sim.h"

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_hex.h>
#include <stdio.h>
#include <stdlib.h>

struct UnoSim {
  avr_t* avr;
  UnoKeyEdge* edges;
  size_t edge_count, edge_capacity;
  int level; /* last recorded level of pin 2 */
};

static void record_level(UnoSim* sim, int closed) {
  if (closed == sim->level) return;
  sim->level = closed;
  if (sim->edge_count == sim->edge_capacity) {
    size_t capacity = sim->edge_capacity ? 2 * sim->edge_capacity : 256;
    UnoKeyEdge* grown = realloc(sim->edges, capacity * sizeof *grown);
    if (!grown) abort();
    sim->edges = grown;
    sim->edge_capacity = capacity;
  }
  sim->edges[sim->edge_count++] = (UnoKeyEdge){sim->avr->cycle, closed};
}

/* Port D's pin-2 line: raised with the pin's output level on every write. */
static void on_pin2(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  UnoSim* sim = param;
  record_level(sim, uno_sim_key_closed(sim) && value);
}

UnoSim* uno_sim_open(const char* hex_path) {
  uint32_t size = 0, start = 0;
  uint8_t* code = read_ihex_file(hex_path, &size, &start);
  if (!code) {
    fprintf(stderr, "uno_sim: cannot read %s\n", hex_path);
    return NULL;
  }
  avr_t* avr = avr_make_mcu_by_name("atmega328p");
  if (!avr) {
    free(code);
    fprintf(stderr, "uno_sim: simavr has no atmega328p\n");
    return NULL;
  }
  avr_init(avr);
  avr->log = LOG_ERROR;
  avr->frequency = UNO_SIM_HZ;
  avr_loadcode(avr, code, size, start);
  free(code);

  UnoSim* sim = calloc(1, sizeof *sim);
  if (!sim) abort();
  sim->avr = avr;
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ('D'), IOPORT_IRQ_PIN2),
                          on_pin2, sim);
  return sim;
}

void uno_sim_close(UnoSim* sim) {
  if (!sim) return;
  avr_terminate(sim->avr);
  free(sim->avr);
  free(sim->edges);
  free(sim);
}

uint64_t uno_sim_cycle(const UnoSim* sim) {
  return sim->avr->cycle;
}

int uno_sim_run_until(UnoSim* sim, uint64_t cycle) {
  while (sim->avr->cycle < cycle) {
    int state = avr_run(sim->avr);
    if (state == cpu_Done || state == cpu_Crashed) return -1;
  }
  return 0;
}

void uno_sim_send(UnoSim* sim, uint8_t byte) {
  avr_raise_irq(avr_io_getirq(sim->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT), byte);
}

void uno_sim_reset(UnoSim* sim) {
  avr_reset(sim->avr);
  /* A reset makes every pin an input without a write to the port. */
  record_level(sim, uno_sim_key_closed(sim));
}

int uno_sim_key_closed(const UnoSim* sim) {
  avr_ioport_state_t state;
  if (avr_ioctl(sim->avr, AVR_IOCTL_IOPORT_GETSTATE('D'), &state) != 0) return 0;
  return (state.ddr & state.port & (1u << 2)) != 0;
}

size_t uno_sim_edges(const UnoSim* sim, const UnoKeyEdge** edges) {
  *edges = sim->edges;
  return sim->edge_count;
}
