; Kulvet's per-user installer: no administrator rights, the program in the
; user's own programs folder, a Start-menu entry, and an uninstaller that
; removes all of it.
;   makensis -DKULVET_EXE=... -DKULVET_ICO=... -DKULVET_VERSION=0.01 -DKULVET_VERSION_NUMBERS=0.0.1.0 -DKULVET_OUT=...
; The program is x64 only, so is its installer (and Wine runs it without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
!include "FileFunc.nsh"
RequestExecutionLevel user

Name "Kulvet"
OutFile "${KULVET_OUT}"
Icon "${KULVET_ICO}"
UninstallIcon "${KULVET_ICO}"
InstallDir "$LOCALAPPDATA\Programs\Kulvet"
BrandingText "Kulvet ${KULVET_VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Japanese.nlf"

VIProductVersion "${KULVET_VERSION_NUMBERS}"
VIFileVersion "${KULVET_VERSION_NUMBERS}"
VIAddVersionKey /LANG=0 "ProductName" "Kulvet"
VIAddVersionKey /LANG=0 "FileDescription" "Kulvet ${KULVET_VERSION} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${KULVET_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${KULVET_VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "Kulvet developers"
VIAddVersionKey /LANG=0 "LegalCopyright" "Kulvet developers"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kulvet"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${KULVET_EXE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Kulvet.lnk" "$INSTDIR\kulvet.exe"
    ; The entry in the system's list of installed programs, so it can be removed from there.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kulvet"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${KULVET_VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kulvet developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kulvet.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    ; The size the list of installed programs shows, in KiB.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\Kulvet.lnk"
    Delete "$INSTDIR\kulvet.exe"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ; The user's programs folder, only where the installer was the one to make it (it is then empty).
    RMDir "$LOCALAPPDATA\Programs"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The uninstaller runs as a copy of itself in a folder of its own under
    ; $TEMP, which cannot be deleted while it runs. NSIS has both deleted at
    ; the next restart, but the folder first, while it still holds the copy,
    ; so the folder would stay: here the copy and then its folder once more.
    Delete /REBOOTOK "$EXEPATH"
    RMDir /REBOOTOK "$EXEDIR"
SectionEnd
