value = some_function(first_argument, second_argument) + other_function(third_argument, fourth_argument)
items = [transform(element) for element in collection_of_elements if predicate(element)]
flag = first_condition_holds(value) and second_condition_holds(value) or third_condition(value)
if isinstance(value, SomeLongClassName) and value.attribute_name == expected_value_here:
    pass
message = "a long string literal that goes on " "and is continued by another literal piece"
callback = register(lambda first, second: first + second, name="adder", priority=10, once=True)
nested = outer(inner(argument_number_one, argument_number_two), another(argument_three))
total = first_long_operand_name * second_long_operand_name - third_long_operand_name / fourth
