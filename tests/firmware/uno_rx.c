// SPDX-License-Identifier: GPL-3.0-or-later
#include "uno_rx.h"

#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_cycle_timers.h>
#include <sim_interrupts.h>
#include <sim_io.h>
#include <sim_regbit.h>
#include <stdlib.h>
#include <string.h>

// These flags sit above the 8 data bits, so a byte and its errors travel together through fifo and
// shift.
enum { FE_FLAG = 0x100, DOR_FLAG = 0x200 };
// OFF: receiver disabled; HUNT: no falling edge sent yet; START: an event waits at the start bit's
// last sample; FRAME: an event waits at the stop bit's last sample.
enum { RX_OFF, RX_HUNT, RX_START, RX_FRAME };

typedef struct {
  uint64_t start;
  uint8_t byte;
} LineFrame;

struct UnoRx {
  avr_t* avr;
  avr_uart_t* uart;
  /* The line: the sender's frames, in order and never overlapping. */
  LineFrame* line;
  size_t line_count, line_capacity;
  /* The receiver. */
  int state;
  uint64_t search_from; /* a start is a falling edge after this cycle */
  uint64_t t0;          /* the first sample of the frame's start bit */
  unsigned tick;        /* cycles per sample (UBRR0 + 1) */
  unsigned per_bit;     /* samples per bit: 16, or 8 with U2X0 */
  int dropping;         /* this frame finds no room: it is lost */
  uint16_t fifo[2];
  int fifo_count;
  uint16_t shift;
  int shift_full;
  /* simavr's own handlers, called around ours. */
  avr_io_write_t ucsrb_write;
  void* ucsrb_param;
  UnoRxFrame* frames;
  size_t frame_count, frame_capacity;
};

// Doubles the capacity, from 256 at first, and aborts rather than return NULL.
static void* grow(void* items, size_t* capacity, size_t size) {
  size_t wanted = *capacity ? 2 * *capacity : 256;
  void* grown = realloc(items, wanted * size);
  if (!grown) abort();
  *capacity = wanted;
  return grown;
}

/* ------------------------------------------------------------------ the line */

static int frame_bit(uint8_t byte, unsigned bit) {
  // Bit 0 is the start bit (low), bits 1 to 8 the data least significant first, bit 9 the stop bit
  // (high).
  if (bit == 0) return 0;
  if (bit == 9) return 1;
  return (byte >> (bit - 1)) & 1;
}

/* The last frame that starts at or before CYCLE, or -1. */
static long frame_at(const UnoRx* rx, uint64_t cycle) {
  // The binary search relies on the frames being sorted by start, which uno_rx_send keeps by
  // queuing each frame after the one before.
  long lo = 0, hi = (long)rx->line_count - 1, found = -1;
  while (lo <= hi) {
    long mid = (lo + hi) / 2;
    if (rx->line[mid].start <= cycle) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

static int line_level(const UnoRx* rx, uint64_t cycle) {
  long i = frame_at(rx, cycle);
  if (i < 0) return 1;
  uint64_t offset = cycle - rx->line[i].start;
  // Past the ten bits of the last frame the line idles high.
  if (offset >= 10ull * UNO_RX_SENDER_BIT_CYCLES) return 1;
  return frame_bit(rx->line[i].byte, (unsigned)(offset / UNO_RX_SENDER_BIT_CYCLES));
}

/* The first high-to-low change of the line after CYCLE; 0 when none is sent. */
static uint64_t next_falling_edge(const UnoRx* rx, uint64_t cycle) {
  long i = frame_at(rx, cycle);
  // The search begins at the frame holding CYCLE because its later bits may still fall after it.
  for (size_t f = i < 0 ? 0 : (size_t)i; f < rx->line_count; f++) {
    const LineFrame* frame = &rx->line[f];
    // The stop bit never falls, and bit 0 follows the idle high, so every start bit is a falling
    // edge.
    for (unsigned bit = 0; bit < 9; bit++) {
      uint64_t at = frame->start + (uint64_t)bit * UNO_RX_SENDER_BIT_CYCLES;
      int before = bit == 0 ? 1 : frame_bit(frame->byte, bit - 1);
      if (at > cycle && before && !frame_bit(frame->byte, bit)) return at;
    }
  }
  return 0;
}

/* -------------------------------------------------------------- the receiver */

static int receiver_on(const UnoRx* rx) {
  return avr_regbit_get(rx->avr, rx->uart->rxen) != 0;
}

static avr_cycle_count_t on_event(avr_t* avr, avr_cycle_count_t when, void* param);

static void schedule(UnoRx* rx, uint64_t at) {
  avr_cycle_timer_cancel(rx->avr, on_event, rx);
  // Cancelling first keeps one pending event per receiver; a time already passed fires at once.
  avr_cycle_timer_register(rx->avr, at > rx->avr->cycle ? at - rx->avr->cycle : 0, on_event, rx);
}

/* The majority of the three samples the receiver takes of BIT of the frame. */
static int sample_bit(const UnoRx* rx, unsigned bit) {
  // The three samples are per_bit/2 - 1 to per_bit/2 + 1 within the bit: with U2X0 (8 samples a
  // bit) the stop bit's first is t0 + 75 ticks.
  uint64_t first = rx->t0 + (uint64_t)(bit * rx->per_bit + rx->per_bit / 2 - 1) * rx->tick;
  int high = 0;
  for (unsigned j = 0; j < 3; j++) high += line_level(rx, first + (uint64_t)j * rx->tick);
  return high >= 2;
}

// The receiver knows a bit only at this sample, so its events are scheduled here.
static uint64_t last_sample(const UnoRx* rx, unsigned bit) {
  return rx->t0 + (uint64_t)(bit * rx->per_bit + rx->per_bit / 2 + 1) * rx->tick;
}

/* Waits for the next start: the first sample tick at or after a falling edge. */
static void hunt(UnoRx* rx) {
  if (!receiver_on(rx)) {
    rx->state = RX_OFF;
    return;
  }
  uint64_t edge = next_falling_edge(rx, rx->search_from);
  if (edge == 0) {
    rx->state = RX_HUNT;
    return;
  }
  avr_t* avr = rx->avr;
  // Rate and U2X0 are read at each start, so a changed setting takes effect from the next frame.
  rx->tick =
      (avr_regbit_get(avr, rx->uart->ubrrl) | (avr_regbit_get(avr, rx->uart->ubrrh) << 8)) + 1;
  rx->per_bit = avr_regbit_get(avr, rx->uart->u2x) ? 8 : 16;
  // Rounds the edge up to the next sample tick: an edge at 1000 with tick 208 gives t0 = 1040.
  rx->t0 = (edge + rx->tick - 1) / rx->tick * rx->tick;
  rx->state = RX_START;
  schedule(rx, last_sample(rx, 0));
}

static void set_rxc(UnoRx* rx, int on) {
  avr_int_vector_t* rxc = &rx->uart->rxc;
  if (on) {
    /* Level-triggered on the part: while a byte waits, the interrupt is due
       again after every read. */
    avr_raise_interrupt(rx->avr, rxc);
  } else {
    // Both the pending interrupt and its raised flag are cleared.
    avr_clear_interrupt(rx->avr, rxc);
    avr_regbit_clear(rx->avr, rxc->raised);
  }
}

static void record(UnoRx* rx, uint64_t cycle, uint8_t byte, uint8_t flags) {
  if (rx->frame_count == rx->frame_capacity)
    rx->frames = grow(rx->frames, &rx->frame_capacity, sizeof *rx->frames);
  rx->frames[rx->frame_count++] = (UnoRxFrame){cycle, byte, flags};
}

static void frame_done(UnoRx* rx, uint64_t when) {
  unsigned byte = 0;
  for (unsigned bit = 1; bit <= 8; bit++) byte |= (unsigned)sample_bit(rx, bit) << (bit - 1);
  // A stop bit sampled low is a framing error.
  const int framing_error = !sample_bit(rx, 9);
  const uint16_t entry = (uint16_t)(byte | (framing_error ? FE_FLAG : 0));
  // Every frame is recorded, including those lost to an overrun, which carry UNO_RX_LOST.
  record(rx, when, (uint8_t)byte,
         (uint8_t)((framing_error ? UNO_RX_FRAMING_ERROR : 0) | (rx->dropping ? UNO_RX_LOST : 0)));
  // With the buffer full, a third frame waits in the shift register until a read frees a slot.
  if (!rx->dropping) {
    if (rx->fifo_count < 2) {
      rx->fifo[rx->fifo_count++] = entry;
      set_rxc(rx, 1);
    } else {
      rx->shift = entry;
      rx->shift_full = 1;
    }
  }
  // The next start must fall after the stop bit's last sample.
  rx->search_from = when;
  hunt(rx);
}

static avr_cycle_count_t on_event(avr_t* avr, avr_cycle_count_t when, void* param) {
  (void)avr;
  UnoRx* rx = param;
  if (!receiver_on(rx)) {
    rx->state = RX_OFF;
    return 0;
  }
  if (rx->state == RX_START) {
    if (sample_bit(rx, 0)) {  // a spike, not a start bit
      rx->search_from = when;
      hunt(rx);
      return 0;
    }
    /* Buffer and shift register full: the new frame overruns. */
    rx->dropping = rx->fifo_count == 2 && rx->shift_full;
    // DOR0 is set on the frame already held in the shift register; the program sees it once that
    // entry reaches the head of the buffer.
    if (rx->dropping) rx->shift |= DOR_FLAG;
    rx->state = RX_FRAME;
    schedule(rx, last_sample(rx, 9));
  } else if (rx->state == RX_FRAME) {
    frame_done(rx, when);
  }
  return 0;
}

// Empties buffer and shift register and drops RXC; the line's frames and the recorded frames stay.
static void flush(UnoRx* rx) {
  avr_cycle_timer_cancel(rx->avr, on_event, rx);
  rx->fifo_count = 0;
  rx->shift_full = 0;
  rx->state = RX_OFF;
  set_rxc(rx, 0);
}

/* -------------------------------------------------------- the program's view */

static uint8_t read_udr(avr_t* avr, avr_io_addr_t addr, void* param) {
  UnoRx* rx = param;
  uint8_t value = 0;
  // A read with nothing received returns 0.
  if (rx->fifo_count > 0) {
    value = (uint8_t)rx->fifo[0];
    rx->fifo[0] = rx->fifo[1];
    rx->fifo_count--;
    // The waiting frame moves into the slot the read freed.
    if (rx->shift_full) {
      rx->fifo[rx->fifo_count++] = rx->shift;
      rx->shift_full = 0;
    }
    set_rxc(rx, rx->fifo_count > 0);
  }
  avr->data[addr] = value;
  return value;
}

/* FE0 and DOR0 belong to the byte at the head of the buffer. */
static uint8_t read_ucsra(avr_t* avr, avr_io_addr_t addr, void* param) {
  UnoRx* rx = param;
  avr_uart_t* uart = rx->uart;
  // With the buffer empty FE0 and DOR0 read 0; UPE0 is always cleared.
  uint16_t head = rx->fifo_count > 0 ? rx->fifo[0] : 0;
  avr_regbit_setto(avr, uart->fe, (head & FE_FLAG) != 0);
  avr_regbit_setto(avr, uart->dor, (head & DOR_FLAG) != 0);
  avr_regbit_setto(avr, uart->upe, 0);
  return avr->data[addr];
}

static void write_ucsrb(avr_t* avr, avr_io_addr_t addr, uint8_t value, void* param) {
  UnoRx* rx = param;
  // simavr's own handler runs first so RXEN0 already holds the new value when it is checked.
  const int was_on = receiver_on(rx);
  if (rx->ucsrb_write)
    rx->ucsrb_write(avr, addr, value, rx->ucsrb_param);
  else
    avr->data[addr] = value;
  const int on = receiver_on(rx);
  // Turning the receiver on counts only falling edges after this moment.
  if (was_on && !on) flush(rx);
  if (!was_on && on) {
    rx->search_from = avr->cycle;
    hunt(rx);
  }
}

UnoRx* uno_rx_attach(avr_t* avr) {
  avr_uart_t* uart = NULL;
  // Takes the UART named '0'; if several matched, the last one would win.
  for (avr_io_t* io = avr->io_port; io; io = io->next)
    if (strcmp(io->kind, "uart") == 0 && ((avr_uart_t*)io)->name == '0') uart = (avr_uart_t*)io;
  if (!uart) return NULL;
  UnoRx* rx = calloc(1, sizeof *rx);
  if (!rx) abort();
  rx->avr = avr;
  rx->uart = uart;
  uart->flags = 0; /* no console echo, no sleeping in polls */
  avr->io[AVR_DATA_TO_IO(uart->r_udr)].r.c = read_udr;
  avr->io[AVR_DATA_TO_IO(uart->r_udr)].r.param = rx;
  avr->io[AVR_DATA_TO_IO(uart->r_ucsra)].r.c = read_ucsra;
  avr->io[AVR_DATA_TO_IO(uart->r_ucsra)].r.param = rx;
  // UCSR0B is found as the register that holds RXEN0.
  const int ucsrb = AVR_DATA_TO_IO(uart->rxen.reg);
  rx->ucsrb_write = avr->io[ucsrb].w.c;
  rx->ucsrb_param = avr->io[ucsrb].w.param;
  avr->io[ucsrb].w.c = write_ucsrb;
  avr->io[ucsrb].w.param = rx;
  uno_rx_reset(rx);
  return rx;
}

void uno_rx_free(UnoRx* rx) {
  if (!rx) return;
  free(rx->line);
  free(rx->frames);
  free(rx);
}

void uno_rx_send(UnoRx* rx, uint8_t byte) {
  // Frames go out back to back: a byte sent while the previous frame is still on the line starts
  // when that frame's ten bits end.
  uint64_t start = rx->avr->cycle;
  if (rx->line_count > 0) {
    uint64_t free_at = rx->line[rx->line_count - 1].start + 10ull * UNO_RX_SENDER_BIT_CYCLES;
    if (free_at > start) start = free_at;
  }
  if (rx->line_count == rx->line_capacity)
    rx->line = grow(rx->line, &rx->line_capacity, sizeof *rx->line);
  rx->line[rx->line_count++] = (LineFrame){start, byte};
  // A receiver waiting in HUNT now has an edge to find.
  if (rx->state == RX_HUNT) hunt(rx);
}

void uno_rx_reset(UnoRx* rx) {
  flush(rx);
  // After a reset, only falling edges from now on start a frame.
  rx->search_from = rx->avr->cycle;
}

// The array belongs to the receiver and may move when a later frame is recorded.
size_t uno_rx_frames(const UnoRx* rx, const UnoRxFrame** frames) {
  *frames = rx->frames;
  return rx->frame_count;
}
