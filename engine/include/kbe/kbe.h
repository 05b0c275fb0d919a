// Public interface of the KBE3235 database engine library, for C and C++.
//
// Every named function is exported with C linkage; callers that bind by
// ordinal look each slot up through KBEProcByOrdinal. Strings are
// zero-terminated Windows-1252 text. Records are packed (no padding) and keep
// the sizes and offsets of the classic engine interface; Booleans in them are
// 16 bits with true written as -1. Handles are pointer-sized.
//
// C++ finds the types and result codes in namespace kbe (kbe::CURProps,
// kbe::rc::InvalidParam); C finds the types by their plain names and each
// result code as KBE_RC_ followed by its name (KBE_RC_InvalidParam).
// Programs link with -lKBE3235 (pkg-config kbe3235).
#pragma once

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#else
#include <stddef.h>
#include <stdint.h>
#endif

#ifdef __cplusplus
// In C++ the exports get C linkage, so their symbol names are unmangled and are the same ones C
// callers link against. Default visibility keeps them exported even when the library is built with
// hidden visibility as the default.
#define KBE_API extern "C" __attribute__((visibility("default")))
// KBE_NS lets each prototype below spell a type once for both languages. In C++ it expands to the
// namespace prefix; in C it expands to nothing, because the types are global there.
#define KBE_NS kbe::
// Each KBE_LAYOUT line turns a size or offset into a compile-time check whose message is the
// condition's own text. A field that is added, removed or resized in a packed record then stops
// the build instead of silently shifting the layout that callers depend on.
#define KBE_LAYOUT(condition) static_assert(condition, #condition)
#else
// C has no name mangling, so a plain extern with default visibility gives the same exported
// symbols as the C++ branch.
#define KBE_API extern __attribute__((visibility("default")))
#define KBE_NS
// _Static_assert needs a C11 compiler; with it, the same layout checks also run in C builds.
#define KBE_LAYOUT(condition) _Static_assert(condition, #condition)
#endif

// Number of ordinal slots in the export table (1 to KBE_ORDINAL_SLOTS).
#define KBE_ORDINAL_SLOTS 1225

// Result codes: X(name, value) for each.
#define KBE_RESULT_CODES(X) \
  X(OK, 0) \
  X(CantOpenSystemDb, 0x2101) \
  X(BOF, 0x2201) \
  X(EOF_, 0x2202) \
  X(DataChanged, 0x2203) \
  X(KeyOrRecDeleted, 0x2204) \
  X(NoCurrRec, 0x2205) \
  X(RecNotFound, 0x2206) \
  X(EndOfBlob, 0x2207) \
  X(ObjNotFound, 0x2208) \
  X(FileAccessDenied, 0x2405) \
  X(NoMemory, 0x2501) \
  X(TooManyOpenFiles, 0x2502) \
  X(DiskFull, 0x2503) \
  X(TooManyCursors, 0x2506) \
  X(TooManySessions, 0x2508) \
  X(QueryTooComplex, 0x250A) \
  X(TooManyTables, 0x250B) \
  X(NoMoreSessions, 0x2510) \
  X(TooManyDatabases, 0x2511) \
  X(KeyViol, 0x2601) \
  X(RequiredFieldMissing, 0x2604) \
  X(ForeignKeyErr, 0x2605) \
  X(DetailRecordsExist, 0x2606) \
  X(NullInvalid, 0x260C) \
  X(InvalidParam, 0x2702) \
  X(NoSuchTableOrFile, 0x2704) \
  X(InvalidHandle, 0x2706) \
  X(NoSuchIndex, 0x270D) \
  X(UnknownDb, 0x271E) \
  X(InvalidPassword, 0x271F) \
  X(InvalidFieldValue, 0x2723) \
  X(InvalidBookmark, 0x2725) \
  X(NoSuchTable, 0x2728) \
  X(InvalidFilter, 0x2742) \
  X(NotImplemented, 0x274F) \
  X(TableInUse, 0x2803) \
  X(DatabaseInUse, 0x2804) \
  X(TableLocked, 0x2805) \
  X(DatabaseLocked, 0x2806) \
  X(RecordAlreadyLocked, 0x2807) \
  X(RecordLockFailed, 0x2812) \
  X(ColumnNotUpdatable, 0x2906) \
  X(AccessDenied, 0x2908) \
  X(NotABlob, 0x2A01) \
  X(BlobOpened, 0x2A02) \
  X(BlobNotOpened, 0x2A03) \
  X(NoActiveIndex, 0x2A05) \
  X(NotInitialized, 0x2A06) \
  X(MultipleInit, 0x2A07) \
  X(ReadOnly, 0x2A0B) \
  X(NotOnAttachedTable, 0x2A0E) \
  X(DaoError, 0x2B66) \
  X(NotSupported, 0x3001) \
  X(InvalidAlias, 0x3101) \
  X(ErrorEntryDelivered, 0x3303)

#ifdef __cplusplus
namespace kbe {
#endif

// Result code of every Dbi* function: 0 is success, the high byte is the
// error category and the low byte the code.
typedef uint16_t DBIResult;

#ifdef __cplusplus
// Typed C++ copy of KBE_ORDINAL_SLOTS; C code uses the macro, which stays defined in both
// languages.
constexpr unsigned kOrdinalSlots = KBE_ORDINAL_SLOTS;
#endif

// All handle types are plain void*, so the compiler does not tell them apart. A cursor handle
// passed where a database handle is expected compiles without a warning, and any object pointer
// converts to them implicitly.
typedef void* hDBIObj;
typedef void* hDBISes;
typedef void* hDBIDb;
typedef void* hDBICur;
typedef void* hDBIStmt;
typedef void* hDBIXact;
typedef void* hDBICfg;
// Signed 16 bits, so true can be -1 with all bits set. Test it against 0: a true value written as
// -1 compares unequal to 1.
typedef int16_t BOOL16;

// Result codes.
#ifdef __cplusplus
namespace rc {
// Each X(name, value) pair becomes a typed constant. For example, X(InvalidParam, 0x2702) gives
// rc::InvalidParam == 0x2702, with category byte 0x27 and code byte 0x02. The end-of-file code is
// spelled EOF_ because EOF is a <stdio.h> macro and would be replaced before the compiler saw the
// name.
#define KBE_RC_CONSTANT(name, value) constexpr DBIResult name = value;
// The list macro expands here once per result code, so adding a code to KBE_RESULT_CODES adds it
// to both the C++ and the C branch.
KBE_RESULT_CODES(KBE_RC_CONSTANT)
#undef KBE_RC_CONSTANT
}  // namespace rc
#else
// C gets an unnamed enum instead. Token pasting turns X(NoMemory, 0x2501) into KBE_RC_NoMemory =
// 0x2501, and the trailing comma left by the last expansion is allowed in C99 enumerator lists.
enum {
#define KBE_RC_CONSTANT(name, value) KBE_RC_##name = value,
  // Enumerators have type int and are converted when stored into a DBIResult; every listed value
  // fits in 16 bits.
  KBE_RESULT_CODES(KBE_RC_CONSTANT)
#undef KBE_RC_CONSTANT
};
#endif

#pragma pack(push, 1)

// Cursor properties (427 bytes).
typedef struct CURProps {
  // With pack(1), the next field, iFNameSize, starts at the odd offset 261. The 2- and 4-byte
  // fields after it are therefore unaligned, and pointers taken to those members are unaligned
  // too.
  char szName[261];
  uint16_t iFNameSize;
  char szTableType[32];
  uint16_t iFields;
  uint16_t iRecSize;
  uint16_t iRecBufSize;
  uint16_t iKeySize;
  uint16_t iIndexes;
  uint16_t iValChecks;
  uint16_t iRefIntChecks;
  uint16_t iBookMarkSize;
  BOOL16 bBookMarkStable;
  uint32_t eOpenMode;
  uint32_t eShareMode;
  BOOL16 bIndexed;
  int16_t iSeqNums;
  BOOL16 bSoftDeletes;
  BOOL16 bDeletedOn;
  uint16_t iRefRange;
  uint32_t exltMode;
  uint16_t iRestrVersion;
  BOOL16 bUniDirectional;
  uint16_t eprvRights;
  uint16_t Dummy4;
  uint16_t iFmlRights;
  uint16_t iPasswords;
  uint16_t iCodePage;
  BOOL16 bProtected;
  uint16_t iTblLevel;
  char szLangDriver[32];
  BOOL16 bFieldMap;
  uint16_t iBlockSize;
  BOOL16 bStrictRefInt;
  uint16_t iFilters;
  BOOL16 bTempTable;
  uint16_t iUnUsed[16];
} CURProps;
// The last field, the 16 reserved words, runs from 395 to 427. So any change to a member before it
// moves the total and fails this check.
KBE_LAYOUT(sizeof(CURProps) == 427);

// Field descriptor (62 bytes).
typedef struct FLDDesc {
  // Offsets trace as 0 for iFldNum, 2 to 34 for szName, then four 2-byte values up to 42, which is
  // where iOffset starts.
  uint16_t iFldNum;
  char szName[32];
  uint16_t iFldType;
  uint16_t iSubType;
  int16_t iUnits1;
  int16_t iUnits2;
  uint16_t iOffset;
  uint16_t iLen;
  uint16_t iNullOffset;
  // The two 4-byte members sit at 48 and 52, and bCalcField at 56. The two reserved words fill 58
  // to 62.
  uint32_t efldvVchk;
  uint32_t efldrRights;
  BOOL16 bCalcField;
  uint16_t iUnUsed[2];
} FLDDesc;
KBE_LAYOUT(sizeof(FLDDesc) == 62);
// The two offset checks pin the start of the name and the middle of the record, so a reordering
// that keeps the total size still fails the build.
KBE_LAYOUT(offsetof(FLDDesc, szName) == 2 && offsetof(FLDDesc, iOffset) == 42);

// Session information (562 bytes).
typedef struct SESInfo {
  uint16_t iSession;
  char szName[32];
  uint16_t iDatabases;
  uint16_t iCursors;
  int16_t iLockWait;
  char szNetDir[261];
  char szPrivDir[261];
} SESInfo;
// 2 + 32 + 2 + 2 + 2 + 261 + 261 = 562; the two directory buffers make up most of the record.
KBE_LAYOUT(sizeof(SESInfo) == 562);

// Database description (357 bytes).
typedef struct DBDesc {
  char szName[32];
  char szText[32];
  char szPhyName[261];
  char szDbType[32];
} DBDesc;
// 32 + 32 + 261 + 32 = 357, with the physical name at offset 64.
KBE_LAYOUT(sizeof(DBDesc) == 357);

// Configuration entry (292 bytes).
typedef struct CFGDesc {
  char szNodeName[32];
  char szDescription[128];
  uint16_t iDataType;
  char szValue[128];
  BOOL16 bHasSubnodes;
} CFGDesc;
// iDataType sits at offset 160 and szValue at 162. bHasSubnodes follows at 290: 32 + 128 + 2 + 128
// + 2 = 292.
KBE_LAYOUT(sizeof(CFGDesc) == 292);

// Transaction information (10 bytes).
typedef struct XInfo {
  uint32_t exState;
  uint32_t eXIL;
  uint16_t uNests;
} XInfo;
// Without pack(1), the compiler would pad after uNests to round the record up to 12 bytes for its
// 4-byte members. Packed, it is 4 + 4 + 2 = 10.
KBE_LAYOUT(sizeof(XInfo) == 10);

// Date format (9 bytes) and time format (16 bytes).
typedef struct FMTDate {
  char szDateSeparator[4];
  uint8_t iDateMode;
  uint8_t bFourDigitYear;
  uint8_t bYearBiased;
  uint8_t bMonthLeadingZero;
  uint8_t bDayLeadingZero;
} FMTDate;
// A 4-byte separator text followed by five single-byte flags gives 9 bytes.
KBE_LAYOUT(sizeof(FMTDate) == 9);

// logDateTime formats its stamps with a fixed snprintf pattern and does not read FMTDate or
// FMTTime.
typedef struct FMTTime {
  char cTimeSeparator;
  uint8_t bTwelveHour;
  char szAmString[6];
  char szPmString[6];
  uint8_t bSeconds;
  uint8_t bMilSeconds;
} FMTTime;
// 1 + 1 + 6 + 6 + 1 + 1 = 16. As zero-terminated texts, the am and pm strings hold at most 5
// characters each.
KBE_LAYOUT(sizeof(FMTTime) == 16);

// Error information (642 bytes).
typedef struct DBIErrInfo {
  DBIResult iError;
  char szErrCode[128];
  char szContext[4][128];
} DBIErrInfo;
// 2 + 128 + 4 × 128 = 642; the four context lines are fixed 128-byte buffers.
KBE_LAYOUT(sizeof(DBIErrInfo) == 642);

// Index descriptor (893 bytes).
typedef struct IDXDesc {
  char szName[261];
  uint16_t iIndexId;
  char szTagName[32];
  char szFormat[32];
  BOOL16 bPrimary;
  BOOL16 bUnique;
  BOOL16 bDescending;
  BOOL16 bMaintained;
  BOOL16 bSubset;
  BOOL16 bExpIdx;
  uint16_t iCost;
  uint16_t iFldsInKey;
  uint16_t iKeyLen;
  BOOL16 bOutofDate;
  uint16_t iKeyExpType;
  // The key field list starts at offset 349 and, like abDescending at 829, has room for exactly 16
  // entries.
  uint16_t aiKeyFld[16];
  // Both key texts are 221-byte buffers, at offsets 381 and 602.
  char szKeyExp[221];
  char szKeyCond[221];
  BOOL16 bCaseInsensitive;
  uint16_t iBlockSize;
  uint16_t iRestrNum;
  BOOL16 abDescending[16];
  uint16_t iUnUsed[16];
} IDXDesc;
// After szKeyCond ends at 823, three words and the two 16-entry arrays take the record to 893.
KBE_LAYOUT(sizeof(IDXDesc) == 893);

// Validity check descriptor (1219 bytes).
typedef struct VCHKDesc {
  uint16_t iFldNum;
  BOOL16 bRequired;
  BOOL16 bHasMinVal;
  BOOL16 bHasMaxVal;
  BOOL16 bHasDefVal;
  // The minimum, maximum and default values are raw 256-byte buffers at offsets 10, 266 and 522,
  // not zero-terminated texts.
  uint8_t aMinVal[256];
  uint8_t aMaxVal[256];
  uint8_t aDefVal[256];
  char szPict[176];
  uint32_t elkupType;
  char szLkupTblName[261];
} VCHKDesc;
// szPict runs from 778 to 954 and elkupType to 958; the 261-byte lookup table name then ends the
// record at 1219.
KBE_LAYOUT(sizeof(VCHKDesc) == 1219);

// Record properties (14 bytes); the engine leaves them zero.
typedef struct RECProps {
  uint32_t iSeqNum;
  uint32_t iPhyRecNum;
  uint16_t iRecStatus;
  BOOL16 bSeqNumChanged;
  BOOL16 bDeleteFlag;
} RECProps;
// 4 + 4 + 2 + 2 + 2 = 14.
KBE_LAYOUT(sizeof(RECProps) == 14);

// Stored procedure parameter descriptor (52 bytes).
typedef struct SPParamDesc {
  uint16_t uParamNum;
  char szName[32];
  // eParamType is the one 4-byte member. It sits at offset 34, after the 32-byte name.
  uint32_t eParamType;
  uint16_t uFldType;
  uint16_t uSubType;
  int16_t iUnits1;
  int16_t iUnits2;
  // From uFldType on, the members follow the same order as FLDDesc's iFldType to iNullOffset; here
  // uOffset sits at offset 46.
  uint16_t uOffset;
  uint16_t uLen;
  uint16_t uNullOffset;
} SPParamDesc;
// 2 + 32 + 4 + 7 × 2 = 52.
KBE_LAYOUT(sizeof(SPParamDesc) == 52);

// Table creation descriptor. Only the name, the field descriptors (physical
// types) and the index descriptors are used.
typedef struct CRTblDesc {
  char szTblName[261];
  char szTblType[32];
  char szErrTblName[261];
  char szUserName[32];
  char szPassword[32];
  BOOL16 bProtected;
  BOOL16 bPack;
  uint16_t iFldCount;
  // The record holds pointers, so its size depends on the platform's pointer width. Packed,
  // pecrFldOp lands at offset 624; with 8-byte pointers, pecrIdxOp then starts at the unaligned
  // offset 642.
  void* pecrFldOp;
  FLDDesc* pfldDesc;
  uint16_t iIdxCount;
  void* pecrIdxOp;
  IDXDesc* pidxDesc;
  uint16_t iSecRecCount;
  void* pecrSecOp;
  void* psecDesc;
  uint16_t iValChkCount;
  void* pecrValChkOp;
  VCHKDesc* pvchkDesc;
  uint16_t iRintCount;
  void* pecrRintOp;
  void* printDesc;
  uint16_t iOptParams;
  FLDDesc* pfldOptParams;
  uint8_t* pOptData;
} CRTblDesc;

// Header of a filter expression block; nodes and literals follow within
// iTotalSize bytes of the block's start.
typedef struct CANExpr {
  uint16_t iVer;
  uint16_t iTotalSize;
  uint16_t iNodes;
  uint16_t iNodeStart;
  uint16_t iLiteralStart;
} CANExpr;
// Five 2-byte header words, 10 bytes; iNodeStart and iLiteralStart are read as offsets within the
// iTotalSize bytes of the block.
KBE_LAYOUT(sizeof(CANExpr) == 10);

#pragma pack(pop)

// Filter function: (client data, record buffer, physical record number 0);
// accepts the record when the low byte of its result is not 0.
typedef int16_t (*FilterCallback)(uint32_t clientData, uint8_t* record, int32_t phyRecNum);
// Handle returned by DbiAddFilter and passed back to the drop, activate and deactivate calls; like
// the other handles, it is an untyped pointer.
typedef void* hDBIFilter;

// Detach notification: (callback type, client data, callback buffer).
typedef uint32_t (*DetachCallback)(uint32_t type, uint32_t clientData, void* buffer);

#ifdef __cplusplus
}  // namespace kbe

using kbe::DBIResult;
#endif

// ---- binding by ordinal -----------------------------------------------------
// Address of the function in ordinal slot `ordinal`, or null when the slot is
// empty or out of range.
KBE_API void* KBEProcByOrdinal(unsigned ordinal);

// ---- entry, initialisation and sessions ----------------------------------
KBE_API void ZZZ(void);
// version is 16 bits and environment is untyped; the returned DBIResult is 0 on success, like
// every Dbi* function.
KBE_API DBIResult DbiInitFn(uint16_t version, void* environment);
KBE_API DBIResult DbiExit(void);
// Unlike the Dbi* functions, this one and DLLEXITFUNCTION2 return a 32-bit value, not a DBIResult.
KBE_API uint32_t DLLINITFUNCTION(void* attachRecord);
KBE_API uint32_t DLLEXITFUNCTION2(void* record);
// The new session handle comes back through `session`; name and netDir are zero-terminated
// Windows-1252 texts.
KBE_API DBIResult DbiStartSession(const char* name, KBE_NS hDBISes* session, const char* netDir);
KBE_API DBIResult DbiSetCurrSession(KBE_NS hDBISes session);
KBE_API DBIResult DbiGetCurrSession(KBE_NS hDBISes* session);
KBE_API DBIResult DbiCloseSession(KBE_NS hDBISes session);
KBE_API DBIResult DbiSetPrivateDir(const char* directory);
KBE_API DBIResult DbiGetSysInfo(void* sysInfo);
KBE_API DBIResult DbiGetSesInfo(KBE_NS SESInfo* info);
// clientData is 32 bits wide although handles are pointer-sized, so a 64-bit pointer does not fit
// in it; the same holds for the callback's own clientData argument.
KBE_API DBIResult DbiRegisterCallBack(KBE_NS hDBICur cursor, uint32_t type, uint32_t clientData,
                                      uint16_t bufferLength, void* buffer, KBE_NS DetachCallback function);
KBE_API DBIResult DbiGetCallBack(KBE_NS hDBICur cursor, uint32_t type, uint32_t* clientData,
                                 uint16_t* bufferLength, void** buffer, KBE_NS DetachCallback* function);
KBE_API DBIResult DbiDateDecode(int32_t date, uint16_t* month, uint16_t* day, int16_t* year);
KBE_API DBIResult DbiTimeDecode(int32_t time, uint16_t* hour, uint16_t* minute,
                                uint16_t* milliseconds);
// Its two outputs have the int32_t types that DbiDateDecode and DbiTimeDecode take as input.
KBE_API DBIResult DbiTimeStampDecode(double timeStamp, int32_t* date, int32_t* time);
KBE_API DBIResult DbiGetLdObj(KBE_NS hDBICur cursor, void** ldObj);
KBE_API DBIResult DbiFormFullName(KBE_NS hDBIDb db, const char* tableName, const char* driverType, char* fullName);
KBE_API DBIResult DbiGetDateFormat(KBE_NS FMTDate* format);
KBE_API DBIResult DbiGetTimeFormat(KBE_NS FMTTime* format);
KBE_API DBIResult OsLdLoadBySymbName(const char* name, void** ldObj);
KBE_API DBIResult OsLdUnloadObj(void** ldObj);
KBE_API DBIResult DbiGetLdName(const char* driver, const char* objName, char* ldName);
KBE_API DBIResult DbiGetLdNameFromDb(KBE_NS hDBIDb db, const char* objName, char* ldName);
KBE_API DBIResult DbiNativeToAnsi(void* ldObj, char* destination, const char* source, uint32_t length,
                                  KBE_NS BOOL16* dataLoss);
KBE_API DBIResult DbiAnsiToNative(void* ldObj, char* destination, const char* source, uint32_t length,
                                  KBE_NS BOOL16* dataLoss);
// size is a signed 16-bit count while the returned length is unsigned.
KBE_API DBIResult DbiGetProp(KBE_NS hDBIObj object, uint32_t property, void* value, int16_t size,
                             uint16_t* length);
// value is uintptr_t, so a pointer fits in it on any platform, unlike the 32-bit client data of
// callbacks and filters.
KBE_API DBIResult DbiSetProp(KBE_NS hDBIObj object, uint32_t property, uintptr_t value);
KBE_API DBIResult DbiGetObjFromName(uint32_t type, const char* name, KBE_NS hDBIObj* object);
KBE_API DBIResult DbiGetObjFromObj(KBE_NS hDBIObj object, uint32_t type, KBE_NS hDBIObj* result);

// ---- errors and logging ----------------------------------------------------
KBE_API DBIResult DbiGetErrorInfo(KBE_NS BOOL16 full, KBE_NS DBIErrInfo* info);
KBE_API DBIResult DbiGetErrorString(DBIResult result, char* message);
KBE_API DBIResult DbiGetErrorEntry(uint16_t entry, uint32_t* nativeError, char* message);
// Bits used: 0x01 debug, 0x02 write to a file, 0x08 flush after each line, 0x10 append instead of
// truncating. A null logFile means KBE.Txt in the Windows directory; other names are converted to
// UTF-8. The file is opened only when bit 0x02 turns on, so the name and flush bit are ignored
// while a file stays open. Going from 0x03 to 0x01 writes a "log stopped" line, closes the file
// and leaves logging inactive. The result is always OK, even when opening fails.
KBE_API DBIResult DbiDebugLayerOptions(uint16_t options, const char* logFile);

// ---- configuration and aliases -----------------------------------------
KBE_API DBIResult DbiOpenDriverList(KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiGetDriverDesc(const char* driverType, void* driverDesc);
KBE_API DBIResult DbiOpenDatabaseList(KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiGetDatabaseDesc(const char* alias, KBE_NS DBDesc* desc);
KBE_API DBIResult DbiCfgPosition(KBE_NS hDBICfg cfg, const char* path);
// fieldCount is signed 16 bits, unlike the unsigned counts taken elsewhere.
KBE_API DBIResult DbiCfgAddRecord(KBE_NS hDBICfg cfg, const char* path, int16_t fieldCount,
                                  const KBE_NS FLDDesc* fields, const void* record);
KBE_API DBIResult DbiCfgDropRecord(KBE_NS hDBICfg cfg, const char* path);
KBE_API DBIResult DbiCfgGetHelp(KBE_NS hDBICfg cfg, const char* path, const char* nodeName, void* help);
KBE_API DBIResult DbiOpenCfgInfoList(KBE_NS hDBICfg cfg, uint32_t openMode, uint32_t configMode,
                                     const char* path, KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiAddAlias(KBE_NS hDBICfg cfg, const char* alias, const char* driverType, const char* params,
                              KBE_NS BOOL16 persist);
KBE_API DBIResult DbiDeleteAlias(KBE_NS hDBICfg cfg, const char* alias);

// ---- databases and transactions ----------------------------------------
KBE_API DBIResult DbiOpenDatabase(const char* alias, const char* dbType, uint32_t openMode,
                                  uint32_t shareMode, const char* password, uint16_t optionalFields,
                                  const KBE_NS FLDDesc* optionalDescs, const void* optionalValues, KBE_NS hDBIDb* db);
// Takes the handle by address, unlike DbiCloseSession, which takes it by value.
KBE_API DBIResult DbiCloseDatabase(KBE_NS hDBIDb* db);
KBE_API DBIResult DbiBeginTran(KBE_NS hDBIDb db, uint32_t isolation, KBE_NS hDBIXact* transaction);
KBE_API DBIResult DbiEndTran(KBE_NS hDBIDb db, KBE_NS hDBIXact transaction, uint32_t endType);
KBE_API DBIResult DbiGetTranInfo(KBE_NS hDBIDb db, KBE_NS hDBIXact transaction, KBE_NS XInfo* info);

// ---- cursors (information cursors are served from memory) ----------------
KBE_API DBIResult DbiCloseCursor(KBE_NS hDBICur* cursor);
// The caller supplies a 427-byte CURProps record.
KBE_API DBIResult DbiGetCursorProps(KBE_NS hDBICur cursor, KBE_NS CURProps* props);
KBE_API DBIResult DbiGetFieldDescs(KBE_NS hDBICur cursor, KBE_NS FLDDesc* descs);
KBE_API DBIResult DbiSetToBegin(KBE_NS hDBICur cursor);
KBE_API DBIResult DbiSetToEnd(KBE_NS hDBICur cursor);
// Record buffer and recProps are caller-owned; recProps is untyped here.
KBE_API DBIResult DbiGetRecord(KBE_NS hDBICur cursor, uint32_t lock, uint8_t* record, void* recProps);
KBE_API DBIResult DbiGetNextRecord(KBE_NS hDBICur cursor, uint32_t lock, uint8_t* record, void* recProps);
KBE_API DBIResult DbiGetPriorRecord(KBE_NS hDBICur cursor, uint32_t lock, uint8_t* record, void* recProps);
KBE_API DBIResult DbiGetRelativeRecord(KBE_NS hDBICur cursor, int32_t offset, uint32_t lock,
                                       uint8_t* record, void* recProps);
KBE_API DBIResult DbiGetBookMark(KBE_NS hDBICur cursor, uint8_t* bookmark);
KBE_API DBIResult DbiSetToBookMark(KBE_NS hDBICur cursor, const uint8_t* bookmark);
KBE_API DBIResult DbiGetRecordCount(KBE_NS hDBICur cursor, uint32_t* count);
KBE_API DBIResult DbiGetExactRecordCount(KBE_NS hDBICur cursor, uint32_t* count);
KBE_API DBIResult DbiInitRecord(KBE_NS hDBICur cursor, uint8_t* record);
// The blank flag is 32 bits wide (TRUE written as -1).
KBE_API DBIResult DbiGetField(KBE_NS hDBICur cursor, uint16_t field, const uint8_t* record, void* value,
                              int32_t* blank);
// The field number is 16 bits; the value pointer is untyped, so its layout follows the field's
// type.
KBE_API DBIResult DbiPutField(KBE_NS hDBICur cursor, uint16_t field, uint8_t* record, const void* value);
KBE_API DBIResult DbiGetSeqNo(KBE_NS hDBICur cursor, uint32_t* sequence);
KBE_API DBIResult DbiGetIndexDesc(KBE_NS hDBICur cursor, uint16_t sequence, KBE_NS IDXDesc* desc);
KBE_API DBIResult DbiGetIndexDescs(KBE_NS hDBICur cursor, KBE_NS IDXDesc* descs);
KBE_API DBIResult DbiGetVchkDesc(KBE_NS hDBICur cursor, uint16_t sequence, KBE_NS VCHKDesc* desc);
// The read-only and unidirectional flags are accepted and not used.
KBE_API DBIResult DbiCloneCursor(KBE_NS hDBICur cursor, KBE_NS BOOL16 readOnly, KBE_NS BOOL16 uniDirectional,
                                 KBE_NS hDBICur* clone);
KBE_API DBIResult DbiTranslateRecordStructure(const char* sourceDriver, uint16_t count,
                                              const KBE_NS FLDDesc* source, const char* destinationDriver,
                                              const char* languageDriver, KBE_NS FLDDesc* destination,
                                              KBE_NS BOOL16 creatable);
// The comparison is -1, 0 or 1.
KBE_API DBIResult DbiCompareBookMarks(KBE_NS hDBICur cursor, const uint8_t* bookmark1,
                                      const uint8_t* bookmark2, int32_t* comparison);
KBE_API DBIResult DbiSetToCursor(KBE_NS hDBICur destination, KBE_NS hDBICur source);
KBE_API DBIResult DbiForceReread(KBE_NS hDBICur cursor);
// Insert takes a lock argument; DbiAppendRecord does not.
KBE_API DBIResult DbiInsertRecord(KBE_NS hDBICur cursor, uint32_t lock, uint8_t* record);
KBE_API DBIResult DbiAppendRecord(KBE_NS hDBICur cursor, uint8_t* record);
KBE_API DBIResult DbiModifyRecord(KBE_NS hDBICur cursor, uint8_t* record, KBE_NS BOOL16 freeLock);
KBE_API DBIResult DbiDeleteRecord(KBE_NS hDBICur cursor, uint8_t* record);
// The all-locks flag is accepted and not used.
KBE_API DBIResult DbiRelRecordLock(KBE_NS hDBICur cursor, KBE_NS BOOL16 all);

// ---- queries -------------------------------------------------------------
KBE_API DBIResult DbiQAlloc(KBE_NS hDBIDb db, uint32_t queryLanguage, KBE_NS hDBIStmt* statement);
// sql is a zero-terminated Windows-1252 text.
KBE_API DBIResult DbiQPrepare(KBE_NS hDBIStmt statement, const char* sql);
KBE_API DBIResult DbiQSetParams(KBE_NS hDBIStmt statement, uint16_t count, const KBE_NS FLDDesc* descs,
                                const uint8_t* record);
// A null cursor argument executes the statement without a result.
KBE_API DBIResult DbiQExec(KBE_NS hDBIStmt statement, KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiQExecDirect(KBE_NS hDBIDb db, uint32_t queryLanguage, const char* sql, KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiQFree(KBE_NS hDBIStmt* statement);
// count gives the number of SPParamDesc entries that descs points to.
KBE_API DBIResult DbiQPrepareProc(KBE_NS hDBIDb db, const char* procName, uint16_t count,
                                  const KBE_NS SPParamDesc* descs, void* record, KBE_NS hDBIStmt* statement);
KBE_API DBIResult DbiQSetProcParams(KBE_NS hDBIStmt statement, uint16_t count, const KBE_NS SPParamDesc* descs,
                                    const uint8_t* record);
KBE_API DBIResult DbiQExecProcDirect(KBE_NS hDBIDb db, const char* procName, uint16_t count,
                                     const KBE_NS SPParamDesc* descs, const uint8_t* record, KBE_NS hDBICur* cursor);

// ---- blobs: cursor, record buffer and 1-based field number first -----------
KBE_API DBIResult DbiOpenBlob(KBE_NS hDBICur cursor, uint8_t* record, uint16_t field, uint32_t openMode);
// Here the record buffer is const; the other blob calls take it writable.
KBE_API DBIResult DbiGetBlobSize(KBE_NS hDBICur cursor, const uint8_t* record, uint16_t field,
                                 uint32_t* size);
KBE_API DBIResult DbiGetBlob(KBE_NS hDBICur cursor, uint8_t* record, uint16_t field, uint32_t offset,
                             uint32_t length, uint8_t* destination, uint32_t* read);
KBE_API DBIResult DbiPutBlob(KBE_NS hDBICur cursor, uint8_t* record, uint16_t field, uint32_t offset,
                             uint32_t length, const uint8_t* source);
KBE_API DBIResult DbiTruncateBlob(KBE_NS hDBICur cursor, uint8_t* record, uint16_t field,
                                  uint32_t length);
KBE_API DBIResult DbiFreeBlob(KBE_NS hDBICur cursor, uint8_t* record, uint16_t field);

// ---- tables, indexes, keys and ranges --------------------------------------
KBE_API DBIResult DbiOpenTable(KBE_NS hDBIDb db, const char* tableName, const char* driverType, const char* indexName,
                               const char* indexTagName, uint16_t indexId, uint32_t openMode,
                               uint32_t shareMode, uint32_t translateMode, KBE_NS BOOL16 uniDirectional,
                               void* optParams, KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiSwitchToIndex(KBE_NS hDBICur* cursor, const char* indexName, const char* tagName,
                                   uint16_t indexId, KBE_NS BOOL16 currentRecord);
// Search conditions: 0 equal, 1 greater, 2 greater or equal.
KBE_API DBIResult DbiSetToKey(KBE_NS hDBICur cursor, uint32_t condition, KBE_NS BOOL16 directKey,
                              uint16_t fields, uint16_t partialLength, const uint8_t* key);
KBE_API DBIResult DbiGetRecordForKey(KBE_NS hDBICur cursor, KBE_NS BOOL16 directKey, uint16_t fields,
                                     uint16_t partialLength, const uint8_t* key, uint8_t* record);
// Each bound has its own field count, partial key length, key buffer and inclusive flag.
KBE_API DBIResult DbiSetRange(KBE_NS hDBICur cursor, KBE_NS BOOL16 keyItself, uint16_t fields1,
                              uint16_t partialLength1, const uint8_t* key1, KBE_NS BOOL16 inclusive1,
                              uint16_t fields2, uint16_t partialLength2, const uint8_t* key2,
                              KBE_NS BOOL16 inclusive2);
KBE_API DBIResult DbiResetRange(KBE_NS hDBICur cursor);
KBE_API DBIResult DbiExtractKey(KBE_NS hDBICur cursor, const uint8_t* record, uint8_t* key);
KBE_API DBIResult DbiEmptyTable(KBE_NS hDBIDb db, KBE_NS hDBICur cursor, const char* tableName, const char* driverType);
KBE_API DBIResult DbiCreateTable(KBE_NS hDBIDb db, KBE_NS BOOL16 overwrite, const KBE_NS CRTblDesc* desc);
KBE_API DBIResult DbiDeleteTable(KBE_NS hDBIDb db, const char* tableName, const char* driverType);
KBE_API DBIResult DbiRenameTable(KBE_NS hDBIDb db, const char* oldName, const char* driverType, const char* newName);
KBE_API DBIResult DbiAddIndex(KBE_NS hDBIDb db, KBE_NS hDBICur cursor, const char* tableName, const char* driverType,
                              const KBE_NS IDXDesc* desc, const char* keyViolationTable);
KBE_API DBIResult DbiDeleteIndex(KBE_NS hDBIDb db, KBE_NS hDBICur cursor, const char* tableName, const char* driverType,
                                 const char* indexName, const char* tagName, uint16_t indexId);

// ---- filters -----------------------------------------------------------------
KBE_API DBIResult DbiAddFilter(KBE_NS hDBICur cursor, uint32_t clientData, uint16_t priority,
                               KBE_NS BOOL16 canAbort, const void* expression, KBE_NS FilterCallback callback,
                               KBE_NS hDBIFilter* filter);
// The filter handle comes from DbiAddFilter on the same cursor.
KBE_API DBIResult DbiDropFilter(KBE_NS hDBICur cursor, KBE_NS hDBIFilter filter);
KBE_API DBIResult DbiActivateFilter(KBE_NS hDBICur cursor, KBE_NS hDBIFilter filter);
KBE_API DBIResult DbiDeactivateFilter(KBE_NS hDBICur cursor, KBE_NS hDBIFilter filter);

// ---- catalogue lists ---------------------------------------------------------
KBE_API DBIResult DbiOpenTableList(KBE_NS hDBIDb db, KBE_NS BOOL16 extended, KBE_NS BOOL16 system, const char* pattern,
                                   KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiOpenIndexList(KBE_NS hDBIDb db, const char* tableName, const char* driverType,
                                   KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiOpenFieldList(KBE_NS hDBIDb db, const char* tableName, const char* driverType,
                                   KBE_NS BOOL16 physicalTypes, KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiOpenVchkList(KBE_NS hDBIDb db, const char* tableName, const char* driverType,
                                  KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiOpenRintList(KBE_NS hDBIDb db, const char* tableName, const char* driverType,
                                  KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiOpenSecurityList(KBE_NS hDBIDb db, const char* tableName, const char* driverType,
                                      KBE_NS hDBICur* cursor);
// Takes only a driver type, with no database or session handle.
KBE_API DBIResult DbiOpenTableTypesList(const char* driverType, KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiOpenFieldTypesList(const char* driverType, const char* tableType, KBE_NS hDBICur* cursor);
// `desc` receives one 164-byte "FIELDTYPES" row.
KBE_API DBIResult DbiGetFieldTypeDesc(const char* driverType, const char* tableType, const char* fieldType,
                                      void* desc);
// extended and system are 16-bit Booleans, tested against 0 as described for BOOL16.
KBE_API DBIResult DbiOpenSPList(KBE_NS hDBIDb db, KBE_NS BOOL16 extended, KBE_NS BOOL16 system, const char* qualifier,
                                KBE_NS hDBICur* cursor);
KBE_API DBIResult DbiOpenSPParamList(KBE_NS hDBIDb db, const char* procName, KBE_NS BOOL16 physicalTypes,
                                     uint16_t overload, KBE_NS hDBICur* cursor);
// The first argument is untyped; the cursor comes back through `cursor`.
KBE_API DBIResult DbiOpenSessionRepository(void* unused, KBE_NS hDBICur* cursor);
