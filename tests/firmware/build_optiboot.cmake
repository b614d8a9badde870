# SPDX-License-Identifier: GPL-3.0-or-later
# Builds optiboot for the Uno (ATmega328P, 16 MHz, 115200 baud, 3 flashes)
# from the optiboot.c that Debian's arduino-core-avr ships. Its prebuilt
# optiboot_atmega328.hex is 532 bytes and runs past the end of the flash: the
# size options below give the 500 bytes that fit the 512-byte boot section
# (0x7E00), with the version word at 0x7FFE.
#   cmake -DAVR_GCC=... -DSOURCE_DIR=... -DOUT_DIR=... -P build_optiboot.cmake
foreach(var AVR_GCC SOURCE_DIR OUT_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_optiboot.cmake: ${var} is not set")
  endif()
endforeach()
get_filename_component(bin ${AVR_GCC} DIRECTORY)
find_program(AVR_OBJCOPY avr-objcopy HINTS ${bin} REQUIRED)
find_program(AVR_SIZE avr-size HINTS ${bin} REQUIRED)
file(MAKE_DIRECTORY ${OUT_DIR})

set(elf ${OUT_DIR}/optiboot_atmega328.elf)
set(hex ${OUT_DIR}/optiboot_atmega328.hex)
execute_process(
  COMMAND ${AVR_GCC} -g -Wall -Os -fno-inline-small-functions -fno-split-wide-types -mrelax
          -fno-tree-scev-cprop -fno-caller-saves -fno-jump-tables -fno-move-loop-invariants
          -fno-tree-loop-optimize -fno-ivopts -fwhole-program -mmcu=atmega328p -DF_CPU=16000000L
          -DLED_START_FLASHES=3 -DBAUD_RATE=115200 -I${SOURCE_DIR}
          -Wl,--section-start=.text=0x7e00 -Wl,--section-start=.version=0x7ffe -Wl,--relax
          -Wl,--gc-sections -nostartfiles -nostdlib -o ${elf} ${SOURCE_DIR}/optiboot.c
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "optiboot does not build:\n${err}")
endif()

# The code must end before the version word: 0x7E00 + 510.
execute_process(COMMAND ${AVR_SIZE} -A ${elf} OUTPUT_VARIABLE sizes RESULT_VARIABLE rc)
string(REGEX MATCH "\n\\.text +([0-9]+)" found "${sizes}")
if(NOT rc EQUAL 0 OR NOT found)
  message(FATAL_ERROR "cannot read the size of ${elf}")
endif()
set(text_bytes ${CMAKE_MATCH_1})
if(text_bytes GREATER 510)
  message(FATAL_ERROR "optiboot is ${text_bytes} bytes: it does not fit the Uno's 512-byte boot "
                      "section (510 bytes before the version word at 0x7FFE)")
endif()
message(STATUS "optiboot: ${text_bytes} bytes at 0x7E00")

execute_process(
  COMMAND ${AVR_OBJCOPY} -j .text -j .data -j .version --set-section-flags .version=alloc,load
          --set-start 0 -O ihex ${elf} ${hex}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot write ${hex}")
endif()
