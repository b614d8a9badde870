; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer, made with NSIS's makensis on the build machine:
;   makensis -INPUTCHARSET UTF8 -DVERSION=0.15 -DPROGRAM=.../brivano.exe -DSOURCE_DIR=... -DOUTFILE=... -DGUIDE=.../guide.nsh brivano.nsi
; GUIDE is the file that packaging/windows/CMakeLists.txt makes: the macros
; InstallGuide and RemoveGuide for the user guide in Swedish (handbok.md) and
; its pictures, which go beside the LICENSE.
;
; Brivano is installed for the user who runs the installer, without
; administrator rights: the program in %LOCALAPPDATA%\Programs\Brivano, the
; shortcut in that user's Start menu, the uninstaller in that user's "Apps".
; The keyer keeps morlinde.cnf in its working directory, so the shortcut
; starts it in %APPDATA%\Brivano, which the installer makes: a folder every
; program of the user may write, that belongs to the same user as the
; shortcut, and that the uninstaller leaves alone while it holds the settings.
;
; On choice, a second shortcut in the user's Startup folder starts the
; scheduled run at logon ("brivano.exe --run scheduled" in the same settings
; folder), for a beacon that must come back on the air after a reboot. The
; installer's page of parts offers it; a silent install takes it with
;   Brivano-VERSION-setup.exe /S /LOGON=1
; and drops it with /LOGON=0. Without /LOGON a reinstall keeps what was there.

; A 64-bit installer for the 64-bit program: 64-bit Windows alone runs either.
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "${GUIDE}"

!define NAME "Brivano"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brivano"
!define SHORTCUT "$SMPROGRAMS\Brivano.lnk"
!define SETTINGS_DIR "$APPDATA\Brivano"
!define LOGON_SHORTCUT "$SMSTARTUP\Brivano.lnk"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Brivano"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

!define MUI_FINISHPAGE_RUN "$INSTDIR\brivano.exe"
!define MUI_FINISHPAGE_RUN_FUNCTION StartFromSettingsFolder
; Brivano is free software: the licence comes first, to be read, not signed.
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "GNU General Public License, version 3 or later."
!insertmacro MUI_PAGE_LICENSE "${SOURCE_DIR}/LICENSE"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; Swedish on a Swedish Windows, as the keyer itself; English elsewhere.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Swedish"

LangString KEYER_DESCRIPTION ${LANG_ENGLISH} "Morse-code keyer"
LangString KEYER_DESCRIPTION ${LANG_SWEDISH} "Morsenyckel"
LangString LOGON_SECTION ${LANG_ENGLISH} "Scheduled run at logon"
LangString LOGON_SECTION ${LANG_SWEDISH} "Tidsstyrd körning vid inloggning"
LangString LOGON_DESCRIPTION ${LANG_ENGLISH} "Brivano starts its scheduled run (Tid start/stopp) each time you log on."
LangString LOGON_DESCRIPTION ${LANG_SWEDISH} "Brivano startar sin tidsstyrda körning (Tid start/stopp) varje gång du loggar in."
LangString LOGON_BAD_OPTION ${LANG_ENGLISH} "/LOGON takes 1 (start at logon) or 0 (do not)."
LangString LOGON_BAD_OPTION ${LANG_SWEDISH} "/LOGON tar 1 (start vid inloggning) eller 0 (ingen start)."

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${NAME} installer"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "2026 The Brivano developers"

; "Run Brivano" on the last page starts it where the shortcut does.
Function StartFromSettingsFolder
  SetOutPath "${SETTINGS_DIR}"
  Exec '"$INSTDIR\brivano.exe"'
FunctionEnd

Section "Brivano" SecKeyer
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "/oname=brivano.exe" "${PROGRAM}"
  ; The Arduino IDE opens a sketch from a folder of the sketch's name.
  SetOutPath "$INSTDIR\firmware\brivano_key"
  File "${SOURCE_DIR}/firmware/brivano_key/brivano_key.ino"
  SetOutPath "$INSTDIR"
  File "${SOURCE_DIR}/LICENSE"
  !insertmacro InstallGuide
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut's working directory is the output path when it is made.
  CreateDirectory "${SETTINGS_DIR}"
  SetOutPath "${SETTINGS_DIR}"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\brivano.exe" "" "$INSTDIR\brivano.exe" 0 \
    SW_SHOWNORMAL "" "$(KEYER_DESCRIPTION)"
  ; Made again below when chosen; gone when not.
  Delete "${LOGON_SHORTCUT}"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Brivano developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\brivano.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; A shortcut rather than a value under the Run key: a Run value has no
; working directory, and the keyer finds morlinde.cnf in its own.
Section /o "$(LOGON_SECTION)" SecLogon
  SetOutPath "${SETTINGS_DIR}"
  CreateShortCut "${LOGON_SHORTCUT}" "$INSTDIR\brivano.exe" "--run scheduled" \
    "$INSTDIR\brivano.exe" 0 SW_SHOWNORMAL "" "$(LOGON_DESCRIPTION)"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecKeyer} "$(KEYER_DESCRIPTION)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecLogon} "$(LOGON_DESCRIPTION)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; The logon start as it was (a reinstall keeps it), or as /LOGON says.
Function .onInit
  IfFileExists "${LOGON_SHORTCUT}" 0 +2
    SectionSetFlags ${SecLogon} ${SF_SELECTED}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LOGON=" $R1
  IfErrors logon_done
  StrCmp $R1 "1" 0 +3
    SectionSetFlags ${SecLogon} ${SF_SELECTED}
    Goto logon_done
  StrCmp $R1 "0" 0 +3
    SectionSetFlags ${SecLogon} 0
    Goto logon_done
  MessageBox MB_OK|MB_ICONSTOP "$(LOGON_BAD_OPTION)" /SD IDOK
  SetErrorLevel 2
  Quit
logon_done:
FunctionEnd

; Removes exactly what the installer put there. The settings folder goes only
; when it is empty: morlinde.cnf is the user's, and a reinstall finds it again.
Section "Uninstall"
  Delete "${SHORTCUT}"
  Delete "${LOGON_SHORTCUT}"
  Delete "$INSTDIR\brivano.exe"
  Delete "$INSTDIR\LICENSE"
  !insertmacro RemoveGuide
  Delete "$INSTDIR\firmware\brivano_key\brivano_key.ino"
  RMDir "$INSTDIR\firmware\brivano_key"
  RMDir "$INSTDIR\firmware"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "${SETTINGS_DIR}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
