/*
 * quillmar: in-process security analysis of request inputs.
 *
 * The whole C contract of libquillmar.so. Conventions shared by every function:
 *  - strings are NUL-terminated UTF-8; invalid UTF-8 is a failure, never repaired;
 *  - a bool parameter is one byte of which only the lowest bit counts (declared uint8_t);
 *  - every pointer parameter is checked, out-parameters included: a null pointer is a failure;
 *  - a failing call returns its failure value (-1 for status functions, 0 for yes/no checks,
 *    -1 for get_index_of_chained_command) and leaves its out-parameters untouched; the failure's
 *    message and stack trace are then readable on the same thread (last_error_*);
 *  - positions exchanged with the sink checks count characters (Unicode scalar values);
 *  - every block handed to the caller is released with the free function of its family,
 *    which accepts NULL.
 */
#ifndef QUILLMAR_H
#define QUILLMAR_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUILLMAR_API __attribute__((visibility("default")))

/* Rule selection bits (rule_set / rules_mask). */
#define QUILLMAR_RULE_UNSAFE_FILE_UPLOAD 1u
#define QUILLMAR_RULE_PATH_TRAVERSAL 2u
#define QUILLMAR_RULE_REFLECTED_XSS 4u
#define QUILLMAR_RULE_SQL_INJECTION 8u
#define QUILLMAR_RULE_CMD_INJECTION 16u
#define QUILLMAR_RULE_NOSQL_INJECTION_MONGO 32u
#define QUILLMAR_RULE_BOT_BLOCKER 64u
#define QUILLMAR_RULE_SSJS_INJECTION 128u
#define QUILLMAR_RULE_METHOD_TAMPERING 256u
#define QUILLMAR_RULE_PROTOTYPE_POLLUTION 512u

/* Input types. */
enum {
  QUILLMAR_COOKIE_NAME = 1,
  QUILLMAR_COOKIE_VALUE = 2,
  QUILLMAR_HEADER_KEY = 3,
  QUILLMAR_HEADER_VALUE = 4,
  QUILLMAR_JSON_KEY = 5,
  QUILLMAR_JSON_VALUE = 6,
  QUILLMAR_METHOD = 7,
  QUILLMAR_PARAMETER_KEY = 8,
  QUILLMAR_PARAMETER_VALUE = 9,
  QUILLMAR_URI_PATH = 10,
  QUILLMAR_URL_PARAMETER = 11,
  QUILLMAR_MULTIPART_NAME = 12,
  QUILLMAR_XML_VALUE = 13,
  QUILLMAR_RAW_BODY = 14
};

/* One finding: 88 bytes, little-endian, packed. */
typedef struct __attribute__((packed)) CEvalResult {
  int64_t rule;        /* RuleId of the rule that produced the finding */
  uint64_t input_type; /* input type code 1..14 */
  double score;        /* 0, 10, 60, 90, or a small count for sql-injection */
  char details[64];    /* match texts, each followed by NUL; zero-filled after the last */
} CEvalResult;

/* Sink check result: 32 bytes, character indices of the statement. */
typedef struct SqliSinkResult {
  uint64_t start_index;
  uint64_t end_index;
  uint64_t boundary_overrun_index;
  uint64_t input_boundary_index;
} SqliSinkResult;
typedef SqliSinkResult CmdiSinkResult;

/* Database types of check_sql_injection_query; any other value is "Unknown". */
enum {
  QUILLMAR_DB_DB2 = 1,
  QUILLMAR_DB_MYSQL = 2,
  QUILLMAR_DB_ORACLE = 3,
  QUILLMAR_DB_POSTGRES = 4,
  QUILLMAR_DB_SQLITE = 5,
  QUILLMAR_DB_SQLSERVER = 6
};

/* ---- memory and sizes (unguarded) ---- */
QUILLMAR_API uint8_t* _allocate(uint32_t size);
QUILLMAR_API void _deallocate(uint8_t* pointer);
QUILLMAR_API uint64_t get_cevalresult_size(void);
QUILLMAR_API int32_t free_eval_result(CEvalResult* results);
QUILLMAR_API int32_t free_batch_result(uint8_t* buffer);
QUILLMAR_API int32_t free_check_query_sink_result(SqliSinkResult* result);

/* ---- last error (per thread, unguarded) ---- */
QUILLMAR_API int32_t last_error_message_length(void);
QUILLMAR_API int32_t last_error_stack_length(void);
QUILLMAR_API int32_t last_error_message(char* message_buffer, int32_t message_buffer_length,
                                        char* stack_buffer, int32_t stack_buffer_length);

/* ---- configuration ---- */
QUILLMAR_API int32_t init(void);
QUILLMAR_API int32_t init_with_options(uint8_t enable_logging, const char* log_dir, const char* log_level);
QUILLMAR_API int32_t change_log_settings(uint8_t enable_logging, const char* log_level);

/* ---- input evaluation ---- */
QUILLMAR_API int32_t evaluate_input(const char* input, uint64_t input_type, uint64_t rule_set,
                                    uint8_t prefer_worth_watching, uint64_t* out_count,
                                    CEvalResult** out_results);
QUILLMAR_API int32_t evaluate_header_input(const char* header_name, const char* header_value,
                                           uint64_t rule_set, uint8_t prefer_worth_watching,
                                           uint64_t* out_count, CEvalResult** out_results);
QUILLMAR_API int32_t evaluate_json(const char* input, uint64_t rules_mask, uint8_t prefer_worth_watching,
                                   uint64_t* out_count, CEvalResult** out_results);
QUILLMAR_API int32_t evaluate_urlencoded(const char* input, uint64_t rules_mask,
                                         uint8_t prefer_worth_watching, uint64_t* out_count,
                                         CEvalResult** out_results);
QUILLMAR_API int32_t evaluate_input_batch(const uint8_t* buffer, uint32_t buffer_size,
                                          int32_t* out_size, uint8_t** out_buffer);
QUILLMAR_API int32_t evaluate_grouped_batch(const uint8_t* buffer, uint32_t buffer_size,
                                            int32_t* out_size, uint8_t** out_buffer);

/* ---- sink checks ---- */
QUILLMAR_API int32_t check_sql_injection_query(uint32_t input_index, uint32_t input_len, uint32_t db_type,
                                               const char* sql_query, SqliSinkResult** out_result);
QUILLMAR_API int32_t check_cmd_injection_query(uint32_t input_index, uint32_t input_len,
                                               const char* cmd_text, CmdiSinkResult** out_result);

/* ---- semantic checks ---- */
QUILLMAR_API bool does_command_contain_dangerous_path(const char* cmd_text);
QUILLMAR_API int64_t get_index_of_chained_command(const char* cmd_text);
QUILLMAR_API bool does_file_path_bypass_security(const char* path_text, uint8_t is_custom_code);
QUILLMAR_API bool is_method_tampering(const char* method);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMAR_H */
