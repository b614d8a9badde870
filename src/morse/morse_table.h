// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The characters the sender keys, with their elements: '.' a dot, '-' a dash.

#include <array>

namespace morse {

struct MorseEntry {
  char16_t character;
  const char* elements;  // empty for the blank, which waits a word gap instead
};

inline constexpr std::array<MorseEntry, 49> MorseTable{{
    {u' ', ""},          {u'A', ".-"},        {u'B', "-..."},   {u'C', "-.-."},
    {u'D', "-.."},       {u'E', "."},         {u'F', "..-."},   {u'G', "--."},
    {u'H', "...."},      {u'I', ".."},        {u'J', ".---"},   {u'K', "-.-"},
    {u'L', ".-.."},      {u'M', "--"},        {u'N', "-."},     {u'O', "---"},
    {u'P', ".--."},      {u'Q', "--.-"},      {u'R', ".-."},    {u'S', "..."},
    {u'T', "-"},         {u'U', "..-"},       {u'V', "...-"},   {u'W', ".--"},
    {u'X', "-..-"},      {u'Y', "-.--"},      {u'Z', "--.."},   {u'\u00C5', ".--.-"},
    {u'\u00C4', ".-.-"}, {u'\u00D6', "---."}, {u'1', ".----"},  {u'2', "..---"},
    {u'3', "...--"},     {u'4', "....-"},     {u'5', "....."},  {u'6', "-...."},
    {u'7', "--..."},     {u'8', "---.."},     {u'9', "----."},  {u'0', "-----"},
    {u'+', ".-.-."},     {u'*', "...-.-"},    {u'.', ".-.-.-"}, {u',', "--..--"},
    {u'-', "-....-"},    {u'=', "-...-"},     {u'/', "-..-."},  {u'?', "..--.."},
    {u'@', ".--.-."},
}};

// Exact, case-sensitive lookup; null for a character the sender skips.
const MorseEntry* FindMorseEntry(char16_t character);

}  // namespace morse
