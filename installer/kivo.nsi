; "Kivo Duvizu2 Setup.exe": puts the renderer into the install directory, the screen
; saver into the system folder where the display settings look for screen savers, and
; the registry value through which the screen saver finds its install directory.
;
; installer/CMakeLists.txt builds it with these definitions:
;   OUTFILE        the installer to write
;   SCR_FILE       the built "Kivo Duvizu2.scr"
;   RENDERER_FILE  the built "Kivocom.exe" (left out only while the renderer does not build)
;   ICON_FILE      the program icon
;   PRODUCT_NAME, INTERNAL_NAME, COMPANY, COPYRIGHT, VERSION_TEXT, VERSION_QUAD,
;   VERSION_MAJOR, VERSION_MINOR: read from the program's version resource.
;
; Command line, besides NSIS's own /S (silent) and /D=<dir> (which must come last):
;   /CURRENT  with /S, also make it the current screen saver. A silent install
;             otherwise leaves the user's choice of screen saver alone; an
;             interactive one offers it as a component, ticked.
; An interactive install also offers, on its last page, to open the screen saver
; settings (control desk.cpl,,@screensaver; Wine has no such page and shows nothing).
; Exit codes: 0 done, 1 cancelled by the user, 2 refused (nothing changed) or failed.
;
; Users get write access to the install directory through icacls. Wine's icacls is a
; stand-in that changes nothing and reports success; Wine does not enforce ACLs anyway.

Unicode true
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include x64.nsh

!define SCR_NAME "${INTERNAL_NAME}.scr"
!define RENDERER_NAME "Kivocom.exe"
!define UNINSTALLER "Uninstall.exe"
!define SETTINGS_FILE "dovuvo.dat"
!define SNAPSHOT_FILE "BG.BMP"
; The screen saver reads Install_Dir from here, in the default (32-bit) registry view.
!define PRODUCT_KEY "Software\kivocom"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KivoDuvizu2"
!define DESKTOP_KEY "Control Panel\Desktop"
; The screen saver we replaced, per user, as the current screen saver is per user.
!define PREVIOUS_SAVER "PreviousScreenSaver"
!define PREVIOUS_ACTIVE "PreviousScreenSaveActive"

Name "${INTERNAL_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${INTERNAL_NAME}"
; Installing again goes where the last install went, keeping its settings file.
InstallDirRegKey HKLM "${PRODUCT_KEY}" "Install_Dir"
BrandingText "${COMPANY}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=1033 "InternalName" "${INTERNAL_NAME} Setup"
VIAddVersionKey /LANG=1033 "FileDescription" "${INTERNAL_NAME} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION_TEXT}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${INTERNAL_NAME} Setup.exe"

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the screen saver settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Var OldDir
Var MadeDir

; Ends a failed install with exit code 2, taking away the folder it made.
!macro FAIL_INSTALL text
    ${If} $MadeDir == "1"
        SetOutPath "$TEMP"
        RMDir "$INSTDIR"
    ${EndIf}
    SetErrorLevel 2
    MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
    Abort "${text}"
!macroend

; ------------------------------------------------------------------------------------------
; Helpers shared by the installer and the uninstaller

; Pushes "1" when the current user's screen saver is ours, else "0". Asked while our .scr
; still exists: the value may name it by its short path, which only then maps back.
!macro IS_OURS_CURRENT un
Function ${un}IsOursCurrent
    Push $0
    Push $1
    Push $2
    ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
    StrCpy $1 "0"
    ${If} $0 != ""
        ${DisableX64FSRedirection}
        System::Call 'kernel32::GetLongPathNameW(w r0, w .r2, i ${NSIS_MAX_STRLEN}) i'
        ${EnableX64FSRedirection}
        ${If} $2 == "$SYSDIR\${SCR_NAME}"
        ${OrIf} $0 == "$SYSDIR\${SCR_NAME}"
            StrCpy $1 "1"
        ${EndIf}
    ${EndIf}
    StrCpy $0 $1
    Pop $2
    Pop $1
    Exch $0
FunctionEnd
!macroend
!insertmacro IS_OURS_CURRENT ""
!insertmacro IS_OURS_CURRENT "un."


; ------------------------------------------------------------------------------------------
; Installer

Section "!${INTERNAL_NAME} (required)" SecProgram
    SectionIn RO

    ; Whatever is refused or fails here leaves the machine as it was: nothing of an
    ; earlier install has been touched yet, and a folder made for us goes again.
    StrCpy $MadeDir "0"
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $MadeDir "1"
    ${EndIf}
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
        !insertmacro FAIL_INSTALL "Cannot create the folder $\"$INSTDIR$\"."
    ${EndIf}

    SetOverwrite on
    ; First the screen saver: a running session or a preview pane holds it open, and
    ; then nothing else has been written yet. The display settings list the screen
    ; savers of the real system folder; a 32-bit installer on 64-bit Windows would
    ; otherwise write into SysWOW64.
    ClearErrors
    ${DisableX64FSRedirection}
    SetOutPath "$SYSDIR"
    File "/oname=${SCR_NAME}" "${SCR_FILE}"
    ${EnableX64FSRedirection}
    ${If} ${Errors}
        !insertmacro FAIL_INSTALL "Cannot replace $\"$SYSDIR\${SCR_NAME}$\". Close the screen saver and its settings, then install again."
    ${EndIf}

    SetOutPath "$INSTDIR"
!ifdef RENDERER_FILE
    File "/oname=${RENDERER_NAME}" "${RENDERER_FILE}"
!else
    !warning "Kivocom.exe has not been built: this installer lacks the renderer"
!endif
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    ${If} ${Errors}
        !insertmacro FAIL_INSTALL "Cannot write the program files into $\"$INSTDIR$\"."
    ${EndIf}

    ; A previous install elsewhere: carry its settings over, unless this folder has
    ; its own, and take its program files away so that one install remains.
    ClearErrors
    ReadRegStr $OldDir HKLM "${PRODUCT_KEY}" "Install_Dir"
    ${If} $OldDir != ""
    ${AndIf} $OldDir != $INSTDIR
    ${AndIf} ${FileExists} "$OldDir\${UNINSTALLER}"
        ${IfNot} ${FileExists} "$INSTDIR\${SETTINGS_FILE}"
        ${AndIf} ${FileExists} "$OldDir\${SETTINGS_FILE}"
            CopyFiles /SILENT "$OldDir\${SETTINGS_FILE}" "$INSTDIR"
            ${If} ${FileExists} "$INSTDIR\${SETTINGS_FILE}"
                Delete "$OldDir\${SETTINGS_FILE}"
            ${EndIf}
        ${EndIf}
        Delete "$OldDir\${RENDERER_NAME}"
        Delete "$OldDir\${SNAPSHOT_FILE}"
        Delete "$OldDir\${UNINSTALLER}"
        RMDir "$OldDir"
    ${EndIf}

    ; REG_SZ in the default view: the one the 32-bit screen saver reads. NSIS keeps
    ; $INSTDIR without a trailing separator.
    WriteRegStr HKLM "${PRODUCT_KEY}" "Install_Dir" "$INSTDIR"

    ; Users must be able to write here: the settings dialog saves the settings file and
    ; every session saves the desktop snapshot. Not fatal when it fails (a file system
    ; without ACLs, or a system without icacls); the exit code is logged.
    nsExec::ExecToLog /TIMEOUT=60000 '"$SYSDIR\icacls.exe" "$INSTDIR" /grant *S-1-5-32-545:(OI)(CI)M /Q'
    Pop $0
    ${If} $0 != "0"
        DetailPrint "Could not let users write to $INSTDIR (icacls: $0)."
    ${EndIf}

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${INTERNAL_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Comments" "${PRODUCT_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${DisableX64FSRedirection}
    FileOpen $1 "$SYSDIR\${SCR_NAME}" r
    FileSeek $1 0 END $2
    FileClose $1
    ${EnableX64FSRedirection}
    IntOp $2 $2 / 1024
    IntOp $0 $0 + $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Make it the current screen saver" SecCurrent
    ; Conventionally the short path: hosts have started it with "<path> /s" unquoted.
    ${DisableX64FSRedirection}
    GetFullPathName /SHORT $1 "$SYSDIR\${SCR_NAME}"
    ${EnableX64FSRedirection}
    ${If} $1 == ""
        StrCpy $1 "$SYSDIR\${SCR_NAME}"
    ${EndIf}

    ; Remember the one we replace, unless it is ours already (installing again must
    ; not make us remember ourselves). A value that did not exist is remembered as absent.
    Call IsOursCurrent
    Pop $0
    ${If} $0 == "0"
        DeleteRegValue HKCU "${PRODUCT_KEY}" "${PREVIOUS_SAVER}"
        DeleteRegValue HKCU "${PRODUCT_KEY}" "${PREVIOUS_ACTIVE}"
        ClearErrors
        ReadRegStr $2 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
        ${IfNot} ${Errors}
            WriteRegStr HKCU "${PRODUCT_KEY}" "${PREVIOUS_SAVER}" "$2"
        ${EndIf}
        ClearErrors
        ReadRegStr $2 HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
        ${IfNot} ${Errors}
            WriteRegStr HKCU "${PRODUCT_KEY}" "${PREVIOUS_ACTIVE}" "$2"
        ${EndIf}
    ${EndIf}

    WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$1"
    WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "1"
    ; SPI_SETSCREENSAVEACTIVE, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE: takes effect now.
    System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 3) i'
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "The screen saver and its comet renderer."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecCurrent} "Use ${INTERNAL_NAME} as your screen saver from now on. Uninstalling puts back the one it replaces."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    Call CheckRequestedDir
    ${If} ${Silent}
        ${GetParameters} $0
        ClearErrors
        ${GetOptions} $0 "/CURRENT" $1
        ${If} ${Errors}
            !insertmacro UnselectSection ${SecCurrent}
        ${EndIf}
    ${EndIf}
FunctionEnd

; NSIS ignores a /D= folder that it finds unusable (the root of a drive: a trailing
; separator would reach Install_Dir; a path through a file; a quoted one) and would
; install into the default folder instead. Refuse rather than install somewhere the
; caller did not ask for. The process's own command line still holds the /D= part.
Function CheckRequestedDir
    System::Call 'kernel32::GetCommandLineW() t .r0'
    StrLen $1 $0
    IntOp $1 $1 - 3
    ${DoWhile} $1 > 0
        StrCpy $2 $0 3 $1
        ${If} $2 S== "/D="
            Goto found
        ${EndIf}
        IntOp $1 $1 - 1
    ${Loop}
    Return
found:
    IntOp $3 $1 - 1
    StrCpy $3 $0 1 $3
    IntOp $1 $1 + 3
    StrCpy $2 $0 "" $1
    ${If} $3 == " "
        ; As NSIS does: no trailing separators.
        ${DoWhile} $2 != ""
            StrCpy $3 $2 1 -1
            ${If} $3 != "\"
                ${Break}
            ${EndIf}
            StrCpy $2 $2 -1
        ${Loop}
        ${If} $2 == $INSTDIR
            Return
        ${EndIf}
    ${EndIf}
    SetErrorLevel 2
    MessageBox MB_OK|MB_ICONSTOP "Cannot install into $\"$2$\". Give a folder, not the root of a drive, after /D= at the end of the command line, without quotes." /SD IDOK
    Quit
FunctionEnd

Function OpenScreenSaverSettings
    ; The 64-bit control panel on 64-bit Windows, which lists the real system folder.
    ${DisableX64FSRedirection}
    Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
    ${EnableX64FSRedirection}
FunctionEnd

; ------------------------------------------------------------------------------------------
; Uninstaller. NSIS runs it from a temporary copy, so a silent uninstall returns before
; its work is done; the uninstall entry goes last so that its absence says it is done.

Section "Uninstall"
    ; Put back the screen saver we replaced, if ours is still the current one. Asked
    ; before our .scr goes, while its short path still maps to it.
    Call un.IsOursCurrent
    Pop $0
    ${If} $0 == "1"
        ClearErrors
        ReadRegStr $1 HKCU "${PRODUCT_KEY}" "${PREVIOUS_SAVER}"
        ${If} ${Errors}
        ${OrIf} $1 == ""
            StrCpy $3 0
        ${Else}
            StrCpy $3 1
        ${EndIf}
        ClearErrors
        ReadRegStr $2 HKCU "${PRODUCT_KEY}" "${PREVIOUS_ACTIVE}"
        ${If} ${Errors}
            StrCpy $4 "absent"
        ${Else}
            StrCpy $4 "$2"
        ${EndIf}
        ${If} $4 != "1"
            StrCpy $3 0
        ${EndIf}
        ; Tell the system first: it rewrites ScreenSaveActive itself, and the values
        ; below are then put back exactly as they were.
        System::Call 'user32::SystemParametersInfoW(i 17, i $3, p 0, i 3) i'
        ClearErrors
        ReadRegStr $1 HKCU "${PRODUCT_KEY}" "${PREVIOUS_SAVER}"
        ${If} ${Errors}
            DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
        ${Else}
            WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$1"
        ${EndIf}
        ${If} $4 == "absent"
            DeleteRegValue HKCU "${DESKTOP_KEY}" "ScreenSaveActive"
        ${Else}
            WriteRegStr HKCU "${DESKTOP_KEY}" "ScreenSaveActive" "$4"
        ${EndIf}
    ${EndIf}

    Delete "$INSTDIR\${RENDERER_NAME}"
    Delete "$INSTDIR\${SNAPSHOT_FILE}"
    Delete "$INSTDIR\${SETTINGS_FILE}"
    Delete "$INSTDIR\${UNINSTALLER}"
    ; Not /r: files of the user's own in this folder stay, and so does the folder.
    RMDir "$INSTDIR"
    ${DisableX64FSRedirection}
    ; A host may be showing its preview right now.
    Delete /REBOOTOK "$SYSDIR\${SCR_NAME}"
    ${EnableX64FSRedirection}

    DeleteRegKey HKCU "${PRODUCT_KEY}"
    DeleteRegKey HKLM "${PRODUCT_KEY}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
