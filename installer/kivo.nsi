; "Kivo Duvizu2 Setup.exe": puts the renderer into the install directory, the screen
; saver into the system folder where the display settings look for screen savers, and
; the registry value through which the screen saver finds its install directory.
;
; installer/CMakeLists.txt builds it with these definitions:
;   OUTFILE        the installer to write
;   SCR_FILE       the built "Kivo Duvizu2.scr"
;   RENDERER_FILE  the built "Kivocom.exe" (left out only while the renderer does not build)
;   RENDERER64_FILE  the 64-bit "Kivocom.exe", installed instead on x64 Windows; without
;                  it the 32-bit one is installed everywhere
;   ICON_FILE      the program icon
;   PRODUCT_NAME, INTERNAL_NAME, COMPANY, COPYRIGHT, VERSION_TEXT, VERSION_QUAD,
;   VERSION_MAJOR, VERSION_MINOR: read from the program's version resource.
;   FOLDER_ADMINS_SDDL, FOLDER_SDDL, PROGRAM_SDDL, PROGRAM_FOLDER_SDDL: the access
;                  rules, from win32/access_rules.h, which explains each entry.
;   RENDERER_NAME, SNAPSHOT_FILE, SETTINGS_FILE: the names of the renderer, the
;                  desktop snapshot and the settings file in the install folder, from
;                  settings/install_folder.h, which both programs take them from.
;   TEST_HOOKS     (tests only) KIVO_SETUP_FAIL=volume|folder|program|users makes that
;                  step fail as a refusing system would; KIVO_SETUP_LOG=<file> gets a
;                  line "step|path|descriptor|error" for each descriptor applied.
;
; Command line, besides NSIS's own /S (silent) and /D=<dir> (which must come last):
;   /CURRENT  with /S, also make it the current screen saver. A silent install
;             otherwise leaves the user's choice of screen saver alone; an
;             interactive one offers it as a component, ticked.
; An interactive install also offers, on its last page, to open the screen saver
; settings (control desk.cpl,,@screensaver; Wine has no such page and shows nothing).
; Exit codes: 0 done, 1 cancelled by the user, 2 refused or failed, with nothing changed.
;
; Every user's sessions write the snapshot and the settings file into the install
; folder, and every user's session runs the programs in it, so no user may change
; those programs.
; The folder and the programs get descriptors of their own through the security API, in
; an order that never lets the Users entries reach a program: the folder for
; administrators only; the programs written; the programs protected; then the folder's
; Users entries, which SetNamedSecurityInfoW pushes onto the unprotected files in it.
; "Uninstall.exe" lives in a subfolder that users cannot write to.
;
; The folder given with /D= is used only when it does not exist (it is made with the
; descriptor), is empty, or holds an earlier install of ours; not when it is a reparse
; point, and not on a volume that keeps no permissions. A step that fails undoes all
; the steps before it, the screen saver in the system folder included. (Wine neither
; stores nor enforces permissions; the Wine tests check the descriptors themselves.)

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
!define UNINSTALLER "Uninstall.exe"
; The uninstaller's own folder inside the install folder. Older installs kept it beside
; the renderer.
!define UNINSTALL_DIR "Uninstall"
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
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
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
; What CheckTarget found at $INSTDIR: "new" (no such folder), "empty", or "ours" (an
; earlier install); and the text of its refusal, empty when the folder can be used.
Var TargetState
Var Refusal
; What the install has done so far, for UndoInstall:
Var MadeTop        ; the outermost folder it made (empty: it made none)
Var FolderSD       ; the earlier descriptor of an existing folder (0: none kept)
Var ScrState       ; "added" or "replaced" once the screen saver is being written
Var BackupDir      ; where an earlier install's programs wait until this one succeeds
Var ProgramsState  ; "1" once our programs are being written
; ApplyDescriptor's arguments and result (0, or the error code).
Var ApplyStep
Var ApplyPath
Var ApplySddl
Var ApplyError

; Ends a failed install with exit code 2, after undoing what it did.
!macro FAIL_INSTALL text
    Call UndoInstall
    SetErrorLevel 2
    MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
    Abort "${text}"
!macroend

; Gives path the descriptor sddl (owner and a protected access list); step names the
; step for messages and the test hooks. Sets $ApplyError.
!macro APPLY_DESCRIPTOR step path sddl
    StrCpy $ApplyStep "${step}"
    StrCpy $ApplyPath "${path}"
    StrCpy $ApplySddl "${sddl}"
    Call ApplyDescriptor
!macroend

; The attributes of path into var; -1 when there is nothing there.
!macro GET_ATTRIBUTES path var
    Push "${path}"
    System::Call 'kernel32::GetFileAttributesW(w s) i .s'
    Pop ${var}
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
; Installer: the access rules and the undo

; Sets $ApplyError to 0 when $ApplyPath has taken the owner and the protected access
; list of $ApplySddl, else to the error code. SetNamedSecurityInfoW returns its error
; code rather than setting the last error; it also pushes the list's inheritable
; entries onto the unprotected files and folders below.
Function ApplyDescriptor
    Push $R0
    Push $R1
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    StrCpy $ApplyError 0
    ; SDDL_REVISION_1
    Push $ApplySddl
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w s, i 1, *p .R0, p 0) i .R1 ?e'
    Pop $R2
    ${If} $R1 = 0
        StrCpy $ApplyError $R2
    ${Else}
        System::Call 'advapi32::GetSecurityDescriptorOwner(p R0, *p .R3, *i .R5) i .R1 ?e'
        Pop $R2
        ${If} $R1 = 0
            StrCpy $ApplyError $R2
        ${Else}
            System::Call 'advapi32::GetSecurityDescriptorDacl(p R0, *i .R5, *p .R4, *i .R5) i .R1 ?e'
            Pop $R2
            ${If} $R1 = 0
                StrCpy $ApplyError $R2
            ${Else}
                ; SE_FILE_OBJECT; PROTECTED_DACL | DACL | OWNER_SECURITY_INFORMATION
                Push $ApplyPath
                System::Call 'advapi32::SetNamedSecurityInfoW(w s, i 1, i 0x80000005, p R3, p 0, p R4, p 0) i .R1'
                StrCpy $ApplyError $R1
            ${EndIf}
        ${EndIf}
        System::Call 'kernel32::LocalFree(p R0) p'
    ${EndIf}
!ifdef TEST_HOOKS
    ReadEnvStr $R0 KIVO_SETUP_FAIL
    ${If} $R0 == $ApplyStep
        ; ERROR_ACCESS_DENIED, as a volume or a policy that refuses would answer.
        StrCpy $ApplyError 5
    ${EndIf}
    ReadEnvStr $R0 KIVO_SETUP_LOG
    ${If} $R0 != ""
        FileOpen $R1 $R0 a
        FileSeek $R1 0 END
        FileWrite $R1 "$ApplyStep|$ApplyPath|$ApplySddl|$ApplyError$\r$\n"
        FileClose $R1
    ${EndIf}
!endif
    ${If} $ApplyError != 0
        DetailPrint "Cannot set the permissions of $ApplyPath (error $ApplyError)."
    ${EndIf}
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R1
    Pop $R0
FunctionEnd

; Pushes "1" when $INSTDIR holds an earlier install of ours, else "0".
Function IsOurInstall
    Push $0
    StrCpy $0 "0"
    ReadRegStr $0 HKLM "${PRODUCT_KEY}" "Install_Dir"
    ${If} $0 != ""
    ${AndIf} $0 == $INSTDIR
        StrCpy $0 "1"
    ${ElseIf} ${FileExists} "$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}"
        StrCpy $0 "1"
    ${ElseIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ${AndIf} ${FileExists} "$INSTDIR\${RENDERER_NAME}"
        StrCpy $0 "1"
    ${Else}
        StrCpy $0 "0"
    ${EndIf}
    Exch $0
FunctionEnd

; Pushes "1" when the folder $INSTDIR holds nothing, else "0".
Function IsEmptyFolder
    Push $0
    Push $1
    Push $2
    StrCpy $2 "1"
    FindFirst $0 $1 "$INSTDIR\*"
    ${DoWhile} $1 != ""
        ${If} $1 != "."
        ${AndIf} $1 != ".."
            StrCpy $2 "0"
            ${Break}
        ${EndIf}
        FindNext $0 $1
    ${Loop}
    FindClose $0
    StrCpy $0 $2
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Decides whether $INSTDIR can take the install, changing nothing: sets $TargetState,
; and $Refusal to the reason when it cannot.
Function CheckTarget
    Push $0
    Push $1
    Push $2
    StrCpy $Refusal ""
    StrCpy $TargetState "new"
    !insertmacro GET_ATTRIBUTES "$INSTDIR" $0
    ${If} $0 <> -1
        IntOp $1 $0 & 0x400  ; FILE_ATTRIBUTE_REPARSE_POINT
        IntOp $2 $0 & 0x10   ; FILE_ATTRIBUTE_DIRECTORY
        ${If} $1 <> 0
            StrCpy $Refusal "Cannot install into $\"$INSTDIR$\": it is a link to another place. Choose a real folder."
        ${ElseIf} $2 = 0
            StrCpy $Refusal "Cannot install into $\"$INSTDIR$\": it is a file."
        ${Else}
            Call IsOurInstall
            Pop $1
            Call IsEmptyFolder
            Pop $2
            ${If} $1 == "1"
                StrCpy $TargetState "ours"
            ${ElseIf} $2 == "1"
                StrCpy $TargetState "empty"
            ${Else}
                StrCpy $Refusal "Cannot install into $\"$INSTDIR$\": it already holds files of something else, whose permissions the install would change. Choose a new or empty folder."
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ${If} $Refusal == ""
    ${AndIf} $TargetState == "ours"
        ; Only a folder of ours may be there (older installs let users make one).
        !insertmacro GET_ATTRIBUTES "$INSTDIR\${UNINSTALL_DIR}" $0
        IntOp $1 $0 & 0x410
        ${If} $0 <> -1
        ${AndIf} $1 <> 0x10
            StrCpy $Refusal "Cannot install into $\"$INSTDIR$\": $\"$INSTDIR\${UNINSTALL_DIR}$\" is not a folder of ours. Remove it, then install again."
        ${EndIf}
    ${EndIf}
    ${If} $Refusal == ""
        ; The programs' protection needs a volume that keeps permissions.
        Push $INSTDIR
        System::Call 'kernel32::GetVolumePathNameW(w s, w .r1, i ${NSIS_MAX_STRLEN}) i .r0'
        StrCpy $2 0
        ${If} $0 <> 0
            System::Call 'kernel32::GetVolumeInformationW(w r1, p 0, i 0, p 0, p 0, *i .r2, p 0, i 0) i .r0'
        ${EndIf}
!ifdef TEST_HOOKS
        ReadEnvStr $0 KIVO_SETUP_FAIL
        ${If} $0 == "volume"
            StrCpy $2 0
        ${EndIf}
!endif
        IntOp $2 $2 & 8  ; FILE_PERSISTENT_ACLS
        ${If} $2 = 0
            StrCpy $Refusal "Cannot install into $\"$INSTDIR$\": its drive keeps no file permissions, so every user could change the programs there. Choose a folder on another drive."
        ${EndIf}
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Makes the new folder $INSTDIR (and the folders above it that are missing), the folder
; itself for administrators only from the start. Records what it made in $MadeTop.
; Sets the error flag on failure.
Function MakeTargetFolder
    Push $0
    Push $1
    Push $2
    Push $3
    StrCpy $0 $INSTDIR
    ${Do}
        ${GetParent} $0 $1
        ${If} $1 == ""
            ${Break}
        ${EndIf}
        !insertmacro GET_ATTRIBUTES "$1" $2
        ${If} $2 <> -1
            ${Break}
        ${EndIf}
        StrCpy $0 $1
    ${Loop}
    StrCpy $MadeTop $0
    ClearErrors
    ${GetParent} $INSTDIR $1
    ${If} $MadeTop != $INSTDIR
        CreateDirectory $1
    ${EndIf}
    ${IfNot} ${Errors}
        Push "${FOLDER_ADMINS_SDDL}"
        System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w s, i 1, *p .r0, p 0) i .r2'
        ${If} $2 = 0
            SetErrors
        ${Else}
            ; SECURITY_ATTRIBUTES of a 32-bit process: length, descriptor, no inheritance.
            System::Call '*(i 12, p r0, i 0) p .r3'
            ; Fails also when something has appeared there since CheckTarget looked.
            Push $INSTDIR
            System::Call 'kernel32::CreateDirectoryW(w s, p r3) i .r2'
            System::Free $3
            System::Call 'kernel32::LocalFree(p r0) p'
            ${If} $2 = 0
                SetErrors
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Keeps the descriptor of the existing folder $INSTDIR in $FolderSD, to put back if the
; install fails. Sets the error flag when it cannot be read.
Function SaveFolderDescriptor
    Push $0
    Push $1
    ClearErrors
    ; SE_FILE_OBJECT; OWNER | DACL_SECURITY_INFORMATION
    Push $INSTDIR
    System::Call 'advapi32::GetNamedSecurityInfoW(w s, i 1, i 5, p 0, p 0, p 0, p 0, *p .r1) i .r0'
    ${If} $0 = 0
        StrCpy $FolderSD $1
    ${Else}
        StrCpy $FolderSD 0
        SetErrors
    ${EndIf}
    Pop $1
    Pop $0
FunctionEnd

; Puts back the descriptor that SaveFolderDescriptor kept, protected or inheriting as
; it was; best effort, as this runs only after something has failed.
Function RestoreFolderDescriptor
    ${If} $FolderSD == 0
    ${OrIf} $FolderSD == ""
        Return
    ${EndIf}
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    System::Call 'advapi32::GetSecurityDescriptorOwner(p $FolderSD, *p .r0, *i .r4) i'
    System::Call 'advapi32::GetSecurityDescriptorDacl(p $FolderSD, *i .r4, *p .r1, *i .r4) i'
    System::Call 'advapi32::GetSecurityDescriptorControl(p $FolderSD, *i .r2, *i .r4) i'
    IntOp $2 $2 & 0x1000  ; SE_DACL_PROTECTED
    ${If} $2 <> 0
        StrCpy $3 0x80000005  ; PROTECTED_DACL | DACL | OWNER
    ${Else}
        StrCpy $3 0x20000005  ; UNPROTECTED_DACL | DACL | OWNER
    ${EndIf}
    Push $INSTDIR
    System::Call 'advapi32::SetNamedSecurityInfoW(w s, i 1, i r3, p r0, p 0, p r1, p 0) i .r4'
    ${If} $4 <> 0
        DetailPrint "Could not put back the permissions of $INSTDIR (error $4)."
    ${EndIf}
    System::Call 'kernel32::LocalFree(p $FolderSD) p'
    StrCpy $FolderSD 0
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Moves an earlier install's programs into a new folder of their own, whole, so that
; nothing a user may have left in their place (a link to another file) is written
; through. Sets the error flag on failure.
Function MoveEarlierProgramsAside
    Push $0
    Push $1
    Push $2
    ClearErrors
    StrCpy $BackupDir ""
    ; A name that nothing has taken: CreateDirectoryW fails on an existing one.
    ${For} $0 1 99
        Push "$INSTDIR\Setup backup $0"
        System::Call 'kernel32::CreateDirectoryW(w s, p 0) i .r1'
        ${If} $1 <> 0
            StrCpy $BackupDir "$INSTDIR\Setup backup $0"
            ${Break}
        ${EndIf}
    ${Next}
    ${If} $BackupDir == ""
        SetErrors
    ${Else}
        ${ForEach} $0 1 3 + 1
            ${If} $0 = 1
                StrCpy $1 "${RENDERER_NAME}"
            ${ElseIf} $0 = 2
                StrCpy $1 "${UNINSTALLER}"
            ${Else}
                StrCpy $1 "${UNINSTALL_DIR}"
            ${EndIf}
            !insertmacro GET_ATTRIBUTES "$INSTDIR\$1" $2
            ${If} $2 <> -1
                Rename "$INSTDIR\$1" "$BackupDir\$1"
            ${EndIf}
        ${Next}
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Puts the machine back as it was before the install began, as far as the install got.
Function UndoInstall
    Push $0
    Push $1
    Push $2
    SetOutPath "$TEMP"
    ${If} $ProgramsState == "1"
        Delete "$INSTDIR\${RENDERER_NAME}"
        Delete "$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}"
        RMDir "$INSTDIR\${UNINSTALL_DIR}"
    ${EndIf}
    ${If} $BackupDir != ""
        ${ForEach} $0 1 3 + 1
            ${If} $0 = 1
                StrCpy $1 "${RENDERER_NAME}"
            ${ElseIf} $0 = 2
                StrCpy $1 "${UNINSTALLER}"
            ${Else}
                StrCpy $1 "${UNINSTALL_DIR}"
            ${EndIf}
            !insertmacro GET_ATTRIBUTES "$BackupDir\$1" $2
            ${If} $2 <> -1
                Rename "$BackupDir\$1" "$INSTDIR\$1"
            ${EndIf}
        ${Next}
        RMDir "$BackupDir"
        StrCpy $BackupDir ""
    ${EndIf}
    ${DisableX64FSRedirection}
    ${If} $ScrState == "replaced"
        ; The first "s" takes the top of the stack.
        Push "$SYSDIR\${SCR_NAME}"
        Push "$PLUGINSDIR\previous.scr"
        System::Call 'kernel32::CopyFileW(w s, w s, i 0) i .r0'
        ${If} $0 = 0
            DetailPrint "Could not put back the earlier $SYSDIR\${SCR_NAME}."
        ${EndIf}
    ${ElseIf} $ScrState == "added"
        Delete "$SYSDIR\${SCR_NAME}"
    ${EndIf}
    ${EnableX64FSRedirection}
    StrCpy $ScrState ""
    ; The folder last: one this install made goes, with the folders made above it; an
    ; existing one gets its permissions back.
    ${If} $MadeTop != ""
        StrCpy $0 $INSTDIR
        ${Do}
            RMDir $0
            ${If} $0 == $MadeTop
                ${Break}
            ${EndIf}
            ${GetParent} $0 $0
        ${LoopUntil} $0 == ""
        StrCpy $MadeTop ""
    ${Else}
        Call RestoreFolderDescriptor
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; ------------------------------------------------------------------------------------------
; Installer

Section "!${INTERNAL_NAME} (required)" SecProgram
    SectionIn RO

    ; Refusals first: nothing has been changed yet.
    Call CheckTarget
    ${If} $Refusal != ""
        !insertmacro FAIL_INSTALL "$Refusal"
    ${EndIf}

    ; 1. The folder, for administrators only.
    ${If} $TargetState == "new"
        Call MakeTargetFolder
        ${If} ${Errors}
            !insertmacro FAIL_INSTALL "Cannot create the folder $\"$INSTDIR$\"."
        ${EndIf}
    ${Else}
        Call SaveFolderDescriptor
        ${If} ${Errors}
            !insertmacro FAIL_INSTALL "Cannot read the permissions of $\"$INSTDIR$\"."
        ${EndIf}
    ${EndIf}
    ; Also for a folder just made with it: this sets the owner, and goes through the one
    ; checked call.
    !insertmacro APPLY_DESCRIPTOR "folder" "$INSTDIR" "${FOLDER_ADMINS_SDDL}"
    ${If} $ApplyError != 0
        !insertmacro FAIL_INSTALL "Cannot set the permissions of $\"$INSTDIR$\" (error $ApplyError)."
    ${EndIf}

    SetOverwrite on
    ; The screen saver: a running session or a preview pane holds it open. The display
    ; settings list the screen savers of the real system folder; a 32-bit installer on
    ; 64-bit Windows would otherwise write into SysWOW64. An earlier one is kept, to be
    ; put back if a later step fails.
    ${DisableX64FSRedirection}
    StrCpy $ScrState "added"
    ${If} ${FileExists} "$SYSDIR\${SCR_NAME}"
        StrCpy $ScrState "replaced"
        Push "$PLUGINSDIR\previous.scr"
        Push "$SYSDIR\${SCR_NAME}"
        System::Call 'kernel32::CopyFileW(w s, w s, i 0) i .r0'
        ${If} $0 = 0
            StrCpy $ScrState ""
        ${EndIf}
    ${EndIf}
    ${EnableX64FSRedirection}
    ${If} $ScrState == ""
        !insertmacro FAIL_INSTALL "Cannot keep a copy of $\"$SYSDIR\${SCR_NAME}$\"."
    ${EndIf}
    ClearErrors
    ${DisableX64FSRedirection}
    SetOutPath "$SYSDIR"
    File "/oname=${SCR_NAME}" "${SCR_FILE}"
    ${EnableX64FSRedirection}
    ${If} ${Errors}
        !insertmacro FAIL_INSTALL "Cannot replace $\"$SYSDIR\${SCR_NAME}$\". Close the screen saver and its settings, then install again."
    ${EndIf}

    ; 2. The programs written, into the folder that only administrators can reach.
    ${If} $TargetState == "ours"
        Call MoveEarlierProgramsAside
        ${If} ${Errors}
            !insertmacro FAIL_INSTALL "Cannot move the earlier program files in $\"$INSTDIR$\" aside."
        ${EndIf}
    ${EndIf}
    StrCpy $ProgramsState "1"
    ClearErrors
    SetOutPath "$INSTDIR"
!ifdef RENDERER64_FILE
    ; The 64-bit renderer on x64 Windows only. ARM64 Windows (where RunningX64 is true
    ; too) gets the 32-bit one: it runs x86 code on every version, x64 code only from
    ; Windows 11 on, and both emulated, so the 64-bit one gains nothing there.
    ${If} ${IsNativeAMD64}
        File "/oname=${RENDERER_NAME}" "${RENDERER64_FILE}"
    ${Else}
        File "/oname=${RENDERER_NAME}" "${RENDERER_FILE}"
    ${EndIf}
!else ifdef RENDERER_FILE
    File "/oname=${RENDERER_NAME}" "${RENDERER_FILE}"
!else
    !warning "Kivocom.exe has not been built: this installer lacks the renderer"
!endif
    CreateDirectory "$INSTDIR\${UNINSTALL_DIR}"
    WriteUninstaller "$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}"
    ${If} ${Errors}
        !insertmacro FAIL_INSTALL "Cannot write the program files into $\"$INSTDIR$\"."
    ${EndIf}

    ; 3. The programs protected: the files first, so that the folder's entries do not
    ; pass through to them even for a moment.
!ifdef RENDERER_FILE
    !insertmacro APPLY_DESCRIPTOR "program" "$INSTDIR\${RENDERER_NAME}" "${PROGRAM_SDDL}"
    ${If} $ApplyError != 0
        !insertmacro FAIL_INSTALL "Cannot protect $\"$INSTDIR\${RENDERER_NAME}$\" (error $ApplyError)."
    ${EndIf}
!endif
    !insertmacro APPLY_DESCRIPTOR "program" "$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}" "${PROGRAM_SDDL}"
    ${If} $ApplyError != 0
        !insertmacro FAIL_INSTALL "Cannot protect $\"$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}$\" (error $ApplyError)."
    ${EndIf}
    !insertmacro APPLY_DESCRIPTOR "program" "$INSTDIR\${UNINSTALL_DIR}" "${PROGRAM_FOLDER_SDDL}"
    ${If} $ApplyError != 0
        !insertmacro FAIL_INSTALL "Cannot protect $\"$INSTDIR\${UNINSTALL_DIR}$\" (error $ApplyError)."
    ${EndIf}

    ; 4. The Users entries: every user may now run sessions and save settings here.
    !insertmacro APPLY_DESCRIPTOR "users" "$INSTDIR" "${FOLDER_SDDL}"
    ${If} $ApplyError != 0
        !insertmacro FAIL_INSTALL "Cannot set the permissions of $\"$INSTDIR$\" (error $ApplyError)."
    ${EndIf}

    ; Done: nothing is to be undone any more.
    ${If} $BackupDir != ""
        Delete /REBOOTOK "$BackupDir\${RENDERER_NAME}"
        Delete /REBOOTOK "$BackupDir\${UNINSTALLER}"
        Delete /REBOOTOK "$BackupDir\${UNINSTALL_DIR}\${UNINSTALLER}"
        RMDir /REBOOTOK "$BackupDir\${UNINSTALL_DIR}"
        RMDir /REBOOTOK "$BackupDir"
    ${EndIf}
    ${If} $FolderSD != 0
    ${AndIf} $FolderSD != ""
        System::Call 'kernel32::LocalFree(p $FolderSD) p'
        StrCpy $FolderSD 0
    ${EndIf}

    ; A previous install elsewhere: carry its settings over, unless this folder has
    ; its own, and take its program files away so that one install remains.
    ClearErrors
    ReadRegStr $OldDir HKLM "${PRODUCT_KEY}" "Install_Dir"
    ${If} $OldDir != ""
    ${AndIf} $OldDir != $INSTDIR
        ${If} ${FileExists} "$OldDir\${UNINSTALL_DIR}\${UNINSTALLER}"
        ${OrIf} ${FileExists} "$OldDir\${UNINSTALLER}"
            ${IfNot} ${FileExists} "$INSTDIR\${SETTINGS_FILE}"
            ${AndIf} ${FileExists} "$OldDir\${SETTINGS_FILE}"
                CopyFiles /SILENT "$OldDir\${SETTINGS_FILE}" "$INSTDIR"
                ${If} ${FileExists} "$INSTDIR\${SETTINGS_FILE}"
                    Delete "$OldDir\${SETTINGS_FILE}"
                ${EndIf}
            ${EndIf}
            Delete "$OldDir\${RENDERER_NAME}"
            Delete "$OldDir\${SNAPSHOT_FILE}"
            Delete "$OldDir\${UNINSTALL_DIR}\${UNINSTALLER}"
            RMDir "$OldDir\${UNINSTALL_DIR}"
            Delete "$OldDir\${UNINSTALLER}"
            RMDir "$OldDir"
        ${EndIf}
    ${EndIf}

    ; REG_SZ in the default view: the one the 32-bit screen saver reads. NSIS keeps
    ; $INSTDIR without a trailing separator.
    WriteRegStr HKLM "${PRODUCT_KEY}" "Install_Dir" "$INSTDIR"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${INTERNAL_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION_TEXT}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Comments" "${PRODUCT_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}" /S'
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
    InitPluginsDir
    StrCpy $FolderSD 0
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

; The directory page keeps the user there, with the reason, when the folder cannot be used.
Function DirectoryLeave
    Call CheckTarget
    ${If} $Refusal != ""
        MessageBox MB_OK|MB_ICONEXCLAMATION "$Refusal"
        Abort
    ${EndIf}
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

Function un.onInit
    ; $INSTDIR is the uninstaller's own folder: the "Uninstall" folder inside the install
    ; folder, or, for an older install, the install folder itself.
    ${GetFileName} $INSTDIR $0
    ${If} $0 == "${UNINSTALL_DIR}"
        ${GetParent} $INSTDIR $INSTDIR
    ${EndIf}
FunctionEnd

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
    ; The uninstaller runs from a copy of itself; the process it started from may not
    ; have ended yet, and its file cannot go while it runs: give it a few seconds.
    StrCpy $5 0
    ${Do}
        ClearErrors
        Delete "$INSTDIR\${UNINSTALL_DIR}\${UNINSTALLER}"
        ${IfNot} ${Errors}
            ${ExitDo}
        ${EndIf}
        IntOp $5 $5 + 1
        ${If} $5 >= 100
            ${ExitDo}
        ${EndIf}
        Sleep 100
    ${Loop}
    RMDir "$INSTDIR\${UNINSTALL_DIR}"
    ; Where an older install kept it.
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
