/* The MOM grammar: LALR(1), one lookahead token. There is no syntax tree:
   each production's action records symbols and types or emits code when it
   is reduced. Empty "start" and "mark" productions are marker points whose
   actions run there; they read the values of the enclosing production's
   earlier symbols with $-N.

   Conflicts, all resolved by shifting (so %expect pins their number):
   - "||" and "&&" after a condition (2 x 2) and after "!" condition (2):
     both operators group to the right with equal precedence, and "!"
     takes the whole chain;
   - ELSE after "if condition statement": the else belongs to the nearest if;
   - FUNCTION_NAME after the local declarations of a block: it starts an
     instance line, so a block's first statement cannot call a user function. */

%require "3.8"
%define api.pure full
%define api.prefix {mom_yy}
%define api.value.type {MomValue}
%parse-param {MomCompiler* cc}
%lex-param {MomCompiler* cc}
%expect 8

%code requires {
#include "mom/mom_compiler_int.h"
}

%code {
#include <cstring>

static int mom_yylex(MomValue* value, MomCompiler* cc) { return mom_lex(value, cc); }

/* The parser's own messages, in this system's words. */
static void mom_yyerror(MomCompiler* cc, const char* message)
{
    if (std::strcmp(message, "memory exhausted") == 0)
        report_error(cc, "parser stack overflow");
    else
        report_error(cc, "parse error");
}

#define YYINITDEPTH kMomParserInitialDepth
#define YYMAXDEPTH kMomParserMaxDepth

/* Marker productions have no symbols of their own; start their value clean. */
#define CLEAN(v) std::memset(&(v), 0, sizeof(MomValue))

/* A value of one type and width 1, all else zero, written whole. */
static inline void set_typed(MomValue& v, MomType* type) { mom_set_typed(v, type, 1); }
}

%token NUM_FLOAT 257 NUM_INT 258 NAME 259 TYPE_NAME 260 FUNCTION_NAME 261
%token CREATOR_NAME 262 EXTERN_NAME 263 VAR_NAME 264 IMAG 265 PRINT 266
%token RETURN 267 IF 268 ELSE 269 INT 270 FLOAT 271 COMPLEX 272 STRUCT 273
%token MAIN 274 WHILE 275 TYPEDEF 276 MODULE 277 IN 278 OUT 279

/* The operands of "+", "-", "*" and "/" share one nonterminal (sum), so
   these group to the left, "*" and "/" tighter, as separate term and factor
   nonterminals would make them: a number or variable becomes a sum in one
   reduction. */
%left '+' '-'
%left '*' '/'

%start program

%%

program
    : begin_program declaration_list            { act_end_program(cc); }
    ;

begin_program
    : %empty                                    { CLEAN($$); act_begin_program(cc); }
    ;

declaration_list
    : %empty
    | declaration_list declaration
    ;

declaration
    : type NAME dimensions ';'                  { act_static_declaration(cc, $1, $2, $3); }
    | typedef_declaration
    | type NAME '(' function_start parameter_list ')' function_body_start statement
                                                { act_function_end(cc); }
    | MODULE NAME '(' NUM_INT IN ',' NUM_INT OUT ')' module_start '(' parameter_list ')' module_body_start statement
                                                { act_module_end(cc); }
    | MODULE MAIN '(' NUM_INT IN ',' NUM_INT OUT ')' '(' NAME ')' main_body_start statement
                                                { act_main_end(cc); }
    | error ';'
    ;

function_start
    : %empty                                    { CLEAN($$); act_function_start(cc); }
    ;

/* $-5 type, $-4 NAME, $-1 parameter_list */
function_body_start
    : %empty                                    { CLEAN($$); act_function_body_start(cc, $-5, $-4, $-1); }
    ;

module_start
    : %empty                                    { CLEAN($$); act_module_start(cc); }
    ;

/* $-11 NAME, $-9 inputs, $-6 outputs, $-1 parameter_list */
module_body_start
    : %empty                                    { CLEAN($$); act_module_body_start(cc, $-11, $-9, $-6, $-1); }
    ;

/* $-8 inputs, $-5 outputs, $-1 NAME */
main_body_start
    : %empty                                    { CLEAN($$); act_main_body_start(cc, $-8, $-5, $-1); }
    ;

parameter_list
    : type NAME                                 { act_parameter(cc, $$, nullptr, $1, $2); }
    | parameter_list ',' type NAME              { act_parameter(cc, $$, &$1, $3, $4); }
    ;

dimensions
    : %empty                                    { set_typed($$, nullptr); }
    | dimensions '[' NUM_INT ']'                { act_dimension(cc, $$, $1, $3); }
    ;

type
    : INT                                       { set_typed($$, mom_int(cc)); }
    | FLOAT                                     { set_typed($$, mom_float(cc)); }
    | COMPLEX                                   { set_typed($$, mom_complex(cc)); }
    | TYPE_NAME                                 /* $$ = $1, the parser's own copy */
    ;

typedef_declaration
    : TYPEDEF type NAME dimensions ';'          { act_typedef(cc, $2, $3, $4); }
    ;

statement_list
    : %empty
    | statement_list statement
    ;

statement
    : lvalue '=' expression ';'                 { act_assignment(cc, $1, $3); }
    | PRINT expression ';'                      { emit(cc, OP_print); emit(cc, OP_pop); }
    | RETURN expression ';'                     { emit(cc, OP_popax); }
    | '{' block_start local_declarations statement_list '}'
                                                { act_block_end(cc); }
    | if_statement
    | while_statement
    | function_call ';'
    | external_call ';'
    | error ';'
    ;

block_start
    : %empty                                    { CLEAN($$); act_block_start(cc); }
    ;

lvalue
    : VAR_NAME                                  { act_lvalue_variable(cc, $$, $1); }
    | lvalue '[' expression ']'                 { act_lvalue_index(cc, $$, $1, $3); }
    ;

/* Each declaration is an alternative of the list itself, not a symbol
   reduced on its own first: one reduction per instance line. */
local_declarations
    : %empty
    | local_declarations FUNCTION_NAME NAME '(' expression ')' '(' instance_start argument_list ')' ';'
                                                { act_module_instance_end(cc, $2, $9); }
    | local_declarations CREATOR_NAME NAME '(' expression ')' '(' creator_instance_start argument_list ')' ';'
                                                { act_creator_instance_end(cc, $2, $3, $9); }
    | local_declarations type NAME dimensions ';'
                                                { act_local_declaration(cc, $2, $3, $4); }
    ;

/* $-5 FUNCTION_NAME, $-4 NAME, $-2 expression. Each marker before an
   argument list also marks the stack for the list's first argument. */
instance_start
    : %empty                                    { CLEAN($$); act_instance_start(cc, $-5, $-4, $-2);
                                                  emit(cc, OP_pushsp); }
    ;

/* $-5 CREATOR_NAME, $-4 NAME, $-2 expression */
creator_instance_start
    : %empty                                    { CLEAN($$); act_instance_start(cc, $-5, $-4, $-2);
                                                  emit(cc, OP_pushsp); }
    ;

/* An expression is a sum, or a module side with sums added to it: a side
   is never an operand of "*" or "/", nor added to a sum. Argument lists
   take sums and sides themselves, a reduction fewer per argument. */
expression
    : sum                                       /* $$ = $1 */
    | side                                      /* $$ = $1 */
    ;

side
    : IN                                        { emit_module(cc, OP_push, mom_in_side());
                                                  set_typed($$, mom_module_type(cc, 0, 0)); }
    | OUT                                       { emit_module(cc, OP_push, mom_out_side());
                                                  set_typed($$, mom_module_type(cc, 0, 0)); }
    | side '+' sum                              { act_arithmetic(cc, $$, $1, OP_add, $3); }
    | side '-' sum                              { act_arithmetic(cc, $$, $1, OP_sub, $3); }
    ;

sum
    : sum '+' sum                               { act_arithmetic(cc, $$, $1, OP_add, $3); }
    | sum '-' sum                               { act_arithmetic(cc, $$, $1, OP_sub, $3); }
    | sum '*' sum                               { act_arithmetic(cc, $$, $1, OP_mul, $3); }
    | sum '/' sum                               { act_arithmetic(cc, $$, $1, OP_div, $3); }
    | '(' expression ')'                        { $$ = $2; }
    | lvalue                                    { $$ = $1; emit(cc, OP_rvalue); }
    | NUM_FLOAT                                 { emit_float(cc, OP_push, $1.fval);
                                                  set_typed($$, mom_float(cc)); }
    | NUM_INT                                   { emit_int(cc, OP_push, $1.ival);
                                                  set_typed($$, mom_int(cc)); }
    | IMAG                                      { emit_complex(cc, OP_push, 0.0f, 1.0f);
                                                  set_typed($$, mom_complex(cc)); }
    | function_call                             { $$ = $1; act_call_value(cc, $1); }
    | external_call                             { $$ = $1; act_call_value(cc, $1); }
    ;

call_start
    : %empty                                    { CLEAN($$); act_call_start(cc); emit(cc, OP_pushsp); }
    ;

function_call
    : FUNCTION_NAME '(' call_start argument_list ')'
                                                { act_function_call(cc, $$, $1, $4); }
    ;

external_call_start
    : %empty                                    { CLEAN($$); act_call_start(cc); emit(cc, OP_pushsp); }
    ;

external_call
    : EXTERN_NAME '(' external_call_start argument_list ')'
                                                { act_external_call(cc, $$, $1, $4); }
    ;

/* The arguments before the last, each taken with its comma: the reduction
   after the comma also marks the stack for the next argument, so a list of
   n arguments is n reductions with no marker between them. */
leading_arguments
    : sum ','                                   { act_argument(cc, $$, nullptr, $1); emit(cc, OP_pushsp); }
    | side ','                                  { act_argument(cc, $$, nullptr, $1); emit(cc, OP_pushsp); }
    | leading_arguments sum ','                 { act_argument(cc, $$, &$1, $2); emit(cc, OP_pushsp); }
    | leading_arguments side ','                { act_argument(cc, $$, &$1, $2); emit(cc, OP_pushsp); }
    ;

argument_list
    : sum                                       { act_argument(cc, $$, nullptr, $1); }
    | side                                      { act_argument(cc, $$, nullptr, $1); }
    | leading_arguments sum                     { act_argument(cc, $$, &$1, $2); }
    | leading_arguments side                    { act_argument(cc, $$, &$1, $2); }
    ;

condition
    : '(' expression '=' '=' expression ')'     { act_relation(cc, $$, OP_eq, false); }
    | '(' expression '<' expression ')'         { act_relation(cc, $$, OP_less, false); }
    | '(' expression '<' '=' expression ')'     { act_relation(cc, $$, OP_leq, false); }
    | '(' expression '>' expression ')'         { act_relation(cc, $$, OP_leq, true); }
    | '(' expression '>' '=' expression ')'     { act_relation(cc, $$, OP_less, true); }
    | '!' condition                             { $$ = $2; $$.truelist = $2.falselist; $$.falselist = $2.truelist; }
    | '(' condition ')'                         { $$ = $2; }
    | condition '|' '|' mark condition          { act_or(cc, $$, $1, $4, $5); }
    | condition '&' '&' mark condition          { act_and(cc, $$, $1, $4, $5); }
    ;

if_statement
    : IF condition mark statement ELSE else_jump mark statement
                                                { act_if_else(cc, $2, $3, $6, $7); }
    | IF condition mark statement               { act_if(cc, $2, $3); }
    ;

while_statement
    : WHILE mark condition mark statement       { act_while(cc, $2, $3, $4); }
    ;

mark
    : %empty                                    { CLEAN($$); $$.addr = next_code_index(cc); }
    ;

else_jump
    : %empty                                    { CLEAN($$); $$.truelist = makelist(cc, emit_int(cc, OP_jump, 0)); }
    ;

%%

int mom_parse(MomCompiler* cc) { return mom_yyparse(cc); }
