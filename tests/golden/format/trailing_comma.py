values = [first_element_value, second_element_value,]
more = call_something(first_argument_value, second_argument,)
