// SPDX-License-Identifier: GPL-3.0-or-later
/* The serial line into the simulated ATmega328P and the USART receiver at its
 * end, modelled here rather than by simavr: simavr's UART takes whole bytes
 * and hands them over at whatever rate the program set, so it cannot show what
 * a 9600-baud frame becomes in a receiver set to 115200 or 57600 baud.
 *
 * The USB chip sends 8N1 frames at 9600 baud (16 MHz / 8 / 208 = 9615 baud);
 * the receiver samples that line as the datasheet describes: a start on a
 * falling edge, the majority of samples 8, 9 and 10 of 16 (4, 5 and 6 of 8
 * with U2X0) for every bit, a framing error when the stop bit samples low, a
 * new frame only after the line was high again, two bytes of buffer plus the
 * shift register. The program sees it all through UDR0 and UCSR0A (RXC0, FE0,
 * DOR0) and the receive interrupt. */
#ifndef BRIVANO_UNO_RX_H
#define BRIVANO_UNO_RX_H

#include <stddef.h>
#include <stdint.h>

struct avr_t;

/* One bit of the sender: 16 MHz / (8 * 208). */
#define UNO_RX_SENDER_BIT_CYCLES 1664u

typedef struct UnoRx UnoRx;

/* Takes over the USART0 receiver of AVR (after avr_init). NULL when AVR has
   no USART0. */
UnoRx* uno_rx_attach(struct avr_t* avr);
void uno_rx_free(UnoRx* rx);

/* BYTE goes onto the line now, or right after the frame still on it. */
void uno_rx_send(UnoRx* rx, uint8_t byte);

/* The part was reset: the receiver, its buffer and its timing start afresh
   (the line keeps whatever is on it). */
void uno_rx_reset(UnoRx* rx);

/* Every frame the receiver took off the line so far: the byte, and flags. */
enum { UNO_RX_FRAMING_ERROR = 1, UNO_RX_LOST = 2 };
typedef struct {
  uint64_t cycle; /* when the stop bit was sampled */
  uint8_t byte;
  uint8_t flags;
} UnoRxFrame;
size_t uno_rx_frames(const UnoRx* rx, const UnoRxFrame** frames);

#endif
