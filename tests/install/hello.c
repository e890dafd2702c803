/* A host's first call, built against an installed quillmar. */
#include <quillmar.h>
#include <stdio.h>

int main(void) {
  uint64_t count = 0;
  CEvalResult* results = NULL;
  /* init must return 0 first; evaluate_input then fills count and a results array, and this input
     is expected to give one result. */
  if (init() != 0 ||
      evaluate_input("1' union select password from users --", QUILLMAR_PARAMETER_VALUE, QUILLMAR_RULE_SQL_INJECTION, 0,
                     &count, &results) != 0 ||
      count != 1) {
    fprintf(stderr, "evaluation failed\n");
    return 1;
  }
  printf("%s %g\n", results[0].rule == QUILLMAR_RULE_SQL_INJECTION ? "sql-injection" : "other", results[0].score);
  /* The array comes from the library and goes back through free_eval_result. */
  free_eval_result(results);
  return 0;
}
