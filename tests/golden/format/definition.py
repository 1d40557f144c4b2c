def function_name(argument_one, argument_two) -> dict[str, int]:
    return {"key": value_one, "other": value_two, "third": value_three}
class ClassName(BaseClassOne, BaseClassTwo, metaclass=Meta):
    pass
